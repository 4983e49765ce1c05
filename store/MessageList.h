#pragma once
// Messages: the record of one SMS and the lists that hold them (one per system folder, one for all
// user folders, the conversation list, the outbox queues).
//
// Message record on disk (files "inbox", "sent", "drafts", "wastebasket", "user", "conv", "outbox",
// "outboxapi"; each file begins with the 44-byte header, see RecordFile.h):
//   EntryId        text
//   Number         text
//   Name           text
//   Text           text
//   DateTime       date (OLE, local time)
//   RepliedText    text
//   RecipientText  text
//   Flags          int32
//   LocalId        int32
//   ReplyToId      int32
//   FolderId       int32
//   DeliveryReport flag
//
// The conversation list holds a copy of every inbox and sent message, one per correspondent
// number, placed next to the earlier entries of the same number (AddConversation in the .cpp).
// The copy and its message share the EntryId; flag, deletion and identifier changes are carried
// from one to the other unless the caller asks for no propagation.
//
// Threads: every operation holds the list's mutex for its duration and hands out copies. An
// operation that reaches into a second list (inbox or sent with the conversation list) takes both
// mutexes in one deadlock-free step (std::scoped_lock), so two threads propagating in opposite
// directions cannot block each other.

#include "store/RecordFile.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <list>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tv {

namespace flags {
inline constexpr std::int32_t Read = 0x1;
inline constexpr std::int32_t Replied = 0x2;
inline constexpr std::int32_t Outgoing = 0x4;
inline constexpr std::int32_t StateBits = 0xF; // the bits SetFlags changes
inline constexpr std::int32_t Admin = 0x100;   // a notice of the phone, shown as "Administrator"
inline constexpr std::int32_t Several = 0x200; // conversation entry of a message to several numbers
inline constexpr std::int32_t MmsNotice = 0x400;
} // namespace flags

// System folder identifiers; user folders take 100000 upward (or the phone's identifier).
namespace folder {
inline constexpr int Inbox = 1;
inline constexpr int Deleted = 2;
inline constexpr int Sent = 3;
inline constexpr int Drafts = 4;
inline constexpr int Outbox = 5;
inline constexpr int Conversations = 6;
inline constexpr int FirstUser = 100000;
} // namespace folder

struct MessageRecord {
    struct NoDate {};

    MessageRecord() : DateTime(OleDate::Now()) {}
    explicit MessageRecord(NoDate) {}

    QString EntryId;       // the phone's identifier; empty when the phone does not know the message
    QString Number;        // correspondent; several joined by ","
    QString Name;          // display names, in the order of Number
    QString RecipientText; // as entered on the PC (drafts, outbox)
    QString Text;
    QString RepliedText; // when answered: the time of the answer, formatted like DateText()
    OleDate DateTime;
    std::int32_t Flags = 0;
    std::int32_t LocalId = -1;   // unique over every message list; -1 = not yet assigned
    std::int32_t ReplyToId = -1; // LocalId of the message this one answers; -1 = none
    std::int32_t FolderId = 0;
    bool DeliveryReport = false;

    // DateTime in the user's short date-and-time format; empty when the date is not valid.
    // Rebuilt on each call rather than stored, so it can never go stale.
    QString DateText() const;

    bool operator==(const MessageRecord&) const = default;
};

// A date formatted as DateText() formats it.
QString FormatDateText(const OleDate& date);

// Reads one record of a message list file into `rec`; the record is whole when the reader is still
// Ok afterwards.
void ReadMessageRecord(RecordReader& r, MessageRecord& rec);

// The counter every message list draws LocalIds from.
IdCounter& messageIds();

class MessageList {
public:
    // kind: 1 inbox, 3 sent (both feed the conversation list), 0 every other list.
    MessageList(QString listName, int kind, RecordFileKind fileKind = {.header = true});
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    // Inbox and sent lists file every added message in `conversation`; the conversation list
    // carries its changes back to `inbox` and `sent`.
    static void Connect(MessageList& inbox, MessageList& sent, MessageList& conversation);

    const QString& ListName() const { return m_listName; }
    int Kind() const { return m_kind; }

    // -- file ---------------------------------------------------------------------------------
    void SetLocation(const QString& deviceId); // "<device folder>/<list name>.dat"; no-op for ""
    void SetPath(const QString& path);
    QString Path() const;
    bool Load(); // appends the file's records after those in memory
    bool Save();
    bool Reload(); // discards the records in memory, then loads
    QString LastError() const;
    bool CreatedStoreFolder() const;
    // The bytes a Save would write; for tools and tests.
    QByteArray Encode() const;
    // Appends the records of a whole file's bytes, as Load does; false when they end inside a field.
    bool LoadFromBytes(const QByteArray& fileBytes);

    // -- records ------------------------------------------------------------------------------
    // Copies `record`, removes every space from Number, takes `date` when it is valid, assigns a
    // LocalId when it is -1, replaces Flags unless `newFlags` is -1, and puts the copy at the front.
    // Inbox and sent lists then file it in the conversation list. Returns the LocalId.
    std::int32_t Add(const MessageRecord& record, std::int32_t newFlags = -1, const OleDate& date = {});
    // The same, taking the record over instead of copying it.
    std::int32_t Add(MessageRecord&& record, std::int32_t newFlags = -1, const OleDate& date = {});
    // Appends at the back without touching the record (what Load does); for importers and tests.
    void Append(const MessageRecord& record);

    // Walk the records that pass the folder filter (0 = all), filling the current-record copy.
    void SetFolderFilter(int folderId);
    bool First(MessageRecord* out = nullptr);
    bool Next(MessageRecord* out = nullptr);
    MessageRecord Current() const;

    bool FindById(std::int32_t localId, MessageRecord* out = nullptr);
    bool FindByEntryId(const QString& entryId, MessageRecord* out = nullptr);
    bool DeleteById(std::int32_t localId, bool noPropagate = false);
    // Deletes every record of `folderId`, or every record for -1.
    void RemoveFolder(int folderId);
    bool SetFlags(std::int32_t localId, std::int32_t value, bool noPropagate = false);
    bool SetEntryId(std::int32_t localId, const QString& entryId, bool noPropagate = false);
    bool MarkReplied(std::int32_t localId);
    bool SetFolderOfEntry(const QString& entryId, int folderId);

    int Count() const;
    // A copy of the records in list order, those of `folderId` only unless it is 0.
    std::vector<MessageRecord> Records(int folderId = 0) const;

    // -- marks of a synchronisation run ------------------------------------------------------
    // A run marks the records the phone reported, so that what it looks at afterwards (the few
    // the phone no longer holds) comes without copying or hashing the whole list. Marks live in
    // memory only; a record loaded or added since carries none.
    void SetRunMark(std::int32_t localId, std::uint32_t run);
    // Copies of the records without the mark of `run`, in list order; `listSize` gets the size of
    // the whole list, read in the same step.
    std::vector<MessageRecord> RecordsWithoutRunMark(std::uint32_t run, qsizetype* listSize = nullptr) const;
    void Clear();

private:
    struct Node;
    using Nodes = std::pmr::list<Node>;
    using Iter = Nodes::iterator;
    struct Node {
        explicit Node(MessageRecord&& r) : rec(std::move(r)) {}
        // See SetRunMark; first, next to the list's own links, so that a walk over the marks
        // reads one cache line per node.
        std::uint32_t runMark = 0;
        MessageRecord rec;
        std::int64_t pos = 0; // order key: smaller is nearer the front
        Iter self;
        // Chains of the nodes that share a key, in list order.
        Node* nextSameLocalId = nullptr;
        Node* nextSameEntryId = nullptr;
        quint64 numberKey = 0; // conversation list only
        // Conversation list only: the node's place in a tree of the list order (a treap: in-order is
        // list order, parents outrank children) that knows the earliest date below each node, so
        // that the date walk of a filing skips whole runs of newer entries at once.
        Node* up = nullptr;
        Node* left = nullptr;
        Node* right = nullptr;
        quint32 rank = 0;
        double stopKey = 0;    // where a date walk stops: the date's time key, -infinity when undated
        double minStopKey = 0; // the smallest stopKey in this node's subtree
    };
    struct Chain {
        Node* head = nullptr;
        Node* tail = nullptr;
    };
    // Orders nodes of one list as the list does. Order keys change only when the list is relabelled,
    // which keeps their order, so the sets below stay sorted.
    struct ListOrder {
        bool operator()(const Node* a, const Node* b) const { return a->pos < b->pos; }
    };
    // Its nodes come from the list's pool too (one per conversation entry).
    using NumberThread = std::pmr::set<Node*, ListOrder>;

    template <class Key>
    static void chainInsert(QHash<Key, Chain>& index, const Key& key, Node* n, Node* Node::*next);
    template <class Key>
    static void chainErase(QHash<Key, Chain>& index, const Key& key, Node* n, Node* Node::*next);

    // Unlocked versions: the caller holds this list's mutex (and the peer's where it reaches one).
    bool loadLocked();
    // The indexes are built on first use, not while loading: start-up reads the lists and shows
    // them; the first lookup, change or conversation filing pays for the index once.
    void ensureIndexedLocked();
    // The LocalId and entry-id indexes wait for their own first use: a synchronisation files and
    // walks the conversation list but does not search it, until the user or a later run changes it.
    // Built together with the rest, they cost no walk of their own.
    void ensureKeysIndexedLocked();
    void indexKeysLocked(Node& n);
    void readRecordLocked(RecordReader& r);
    void clearLocked();
    Iter insertLocked(Iter before, const MessageRecord& rec);
    Iter insertLocked(Iter before, MessageRecord&& rec);
    void eraseLocked(Iter it);
    Iter findByIdLocked(std::int32_t localId); // m_nodes.end() when missing
    Iter findByEntryIdLocked(const QString& entryId);
    std::vector<Iter> allByEntryIdLocked(const QString& entryId);
    // exactReplied: a value of 2 sets the state bits to exactly 2 (what a no-propagate call does).
    void setFlagsLocked(Node& node, std::int32_t value, bool exactReplied);
    bool deleteLocked(Iter it, bool noPropagate);
    // On the conversation list: files copies of a message added to a list of `kind` (1 or 3).
    void addConversationLocked(const MessageRecord& rec, int kind);
    void renumberLocked();
    // Spreads the order keys around `before` (which is neither the first node nor the end) when no
    // key is left between it and the node in front of it.
    void relabelAroundLocked(Iter before);
    // The date tree of the conversation list (see Node).
    void treeInsert(Node* n, Node* before); // before == nullptr: at the end
    void treeErase(Node* n);
    void treeRotateUp(Node* n);
    void treeBuild();
    // The first node at or after `from` in list order whose stopKey is at most `time`; nullptr when
    // there is none.
    Node* treeFirstStop(Node* from, double time) const;
    quint32 nextRank();
    void indexLocked(Iter it);
    void unindexLocked(Iter it);
    bool isConversation() const { return m_inbox != nullptr; }
    bool passes(const Node& node) const { return m_folderFilter == 0 || node.rec.FolderId == m_folderFilter; }

    QString m_listName;
    int m_kind;
    mutable std::mutex m_mutex;
    RecordFile m_file;
    // List nodes come from a pool of their own: a store of 100,000 messages loads and frees them in
    // bulk, far faster than one heap allocation each.
    std::pmr::unsynchronized_pool_resource m_pool;
    Nodes m_nodes{&m_pool};
    bool m_indexed = false;
    bool m_keysIndexed = false; // m_byLocalId and m_byEntryId are built (implies m_indexed)
    QHash<std::int32_t, Chain> m_byLocalId;
    QHash<quint64, Chain> m_byEntryId; // by entryKey of non-empty EntryIds (the chain may mix ids)
    // Conversation list: entries by the key of their number (see numberKey in the .cpp), in list
    // order; a long thread is a large set, so filing into it costs a logarithm, not a walk.
    QHash<quint64, NumberThread> m_byNumberKey;
    Node* m_treeRoot = nullptr;
    quint32 m_rankSeed = 0x9E3779B9u;

    int m_folderFilter = 0;
    Iter m_cursor; // the next node First/Next looks at
    bool m_cursorValid = false;
    std::optional<MessageRecord> m_current;

    MessageList* m_conversation = nullptr; // inbox, sent
    MessageList* m_inbox = nullptr;        // conversation list
    MessageList* m_sent = nullptr;         // conversation list
};

} // namespace tv
