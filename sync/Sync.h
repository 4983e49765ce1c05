#pragma once
// Folder synchronisation: bringing the local copy of the phone's folders in line with the phone
// (SyncAll), and playing the journal of local changes back to it (PlayJournal).
//
// A full run (SyncAll), on the connection thread while syncState is -1:
//   1. drop the local copy of inbox and sent first when the language changed or the Ctrl key is held;
//   2. folder pass: every message of every folder is read from the phone ("5 " / "6 "); new ones
//      are added, moved ones moved, read states taken over; a keep-alive after each folder;
//   3. the journal is played back;
//   4. pruning pass: inbox and sent messages the phone no longer has are removed (only for a folder
//      whose read reached its end: a read cut short by the link proves nothing); a removal of more
//      than 50 messages and more than half of a folder waits for the user's "Start" after an
//      administrator message that explains it;
//   5. the rules run on the new inbox messages; problems go to the inbox as one administrator
//      message "Sync problems";
//   6. the phone's contacts are read (contacts/DeviceContacts.h) and the phone gets its screen texts.
// A run ends early, deleting nothing, when the user cancels (syncState -99), the link fails or the
// program stops.
//
// Threads: everything runs on the connection thread except NoteReadMark (main thread) and the
// Start/Cancel commands; the per-run lists are guarded by a mutex of their own.

#include "contacts/DeviceContacts.h"
#include "store/FolderList.h"
#include "store/MessageList.h"
#include "sync/Journal.h"
#include "sync/SyncCommands.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tv {

class DeviceLink;

// What the synchronisation needs from the rest of the program. Empty entries fall back to the
// defaults named here.
struct SyncHooks {
    // The outgoing queue holds messages (default: the outbox list is not empty).
    std::function<bool()> outboxWaiting;
    // Sends one queued message (the sending step of the connection thread); empty: not sent here.
    std::function<void()> sendOneQueued;
    // The keep-alive exchange; 0 or more = the phone answered. Default: the poll command. A ping
    // with its events (an incoming SMS during the run) may take its place.
    std::function<int()> keepAlive;
    // The rules for an SMS that arrived on the phone since the last run.
    std::function<void(const MessageRecord&)> applyRules;
    // After the rules of a run's new inbox messages, with their number: one sound for them all.
    std::function<void(int count)> afterRules;
    // The Ctrl key is held down at this moment (the window's keyboard state).
    std::function<bool()> ctrlHeld;
    // A folder now carries the phone's identifier: what names the old one (the rules) follows.
    std::function<void(int oldId, int newId)> folderRenumbered;
};

SyncHooks& syncHooks();

class Synchroniser {
public:
    // Problem lines: a conflict and an error.
    static QString ConflictLine(const QString& a, const QString& b);
    static QString ErrorLine(const QString& a, const QString& b);

    // The link every command goes through (default: the process-wide one).
    void SetLink(DeviceLink* link) { m_link = link; }
    DeviceLink& Link() const;

    void SyncAll();
    // The last run (or contact reading) ended because the link failed.
    bool LinkLost() const { return m_linkLost; }
    // Plays every journal entry back to the phone. An entry the phone refuses is reported and
    // dropped; an entry whose exchange fails on the link stays for the next playback.
    void PlayJournal(bool report);
    // A folder was created at the phone under another identifier: replace it everywhere. An
    // identifier the phone cannot have given (not positive, a system folder's, another folder's)
    // is refused and reported; the folder keeps its own. False when refused.
    bool RenumberFolder(int newId, int oldId);
    // Reads only the phone's contacts (after "Reset...").
    ReadContactsResult ReadContacts();

    // An SMS the phone announced while a run is going on: the pruning pass must keep it.
    void NoteArrivedDuringSync(const QString& entryId);
    // A message this program created at the phone (a send, a move played back): the pruning pass
    // of a run going on must keep it, though the folder was read before it existed.
    void NoteCreatedAtPhone(const QString& entryId, int folderId);
    // The user changed this message's read state during this program run: a full run does not
    // take the phone's older state over it.
    void NoteReadMark(const QString& entryId);

    // The user started a run after a pruning pass held back a large removal: the next pass may
    // remove those messages.
    void AllowHeldRemoval();

    // The problem lines not yet reported (tests and tools).
    QStringList Problems() const;

private:
    // The phone folders a message was reported in during this run, the latest first; nearly always
    // one, so it lives in the hash's own node instead of a chain of nodes per entry.
    struct SeenIn {
        int latest = 0; // 0 = none yet (folder identifiers start at 1)
        std::vector<int> earlier;
        bool Includes(int folderId) const;
    };

    bool stopRequested() const;
    void status(const QString& text);
    void addProblem(const QString& line);
    void publishProblems();
    int keepAlive();
    void linkFailed(int result);
    void dropLocalCopy();
    void folderPass();
    void readFolder(int folderId, const std::vector<int>& moveSources);
    void noteSeenLocked(const QString& entryId, int folderId);
    const QHash<QString, SeenIn>& seenLocked(); // the phone folders of every reported entry id
    void clearSeenLocked();
    void takeMessage(int folderId, const MessageFields& m, const std::vector<int>& moveSources);
    void readStateUpdate(int folderId, const MessageRecord& local, bool phoneRead);
    void addNewMessage(int folderId, const MessageFields& m);
    // More than 50 messages and more than half of the folder would go: kept, and the user is told
    // once, unless the user agreed (AllowHeldRemoval).
    // `unmarked`: the folder's records without this run's mark; `listSize`: all its records.
    bool removalHeldBack(const FolderRecord& f, const std::vector<MessageRecord>& unmarked, qsizetype listSize);
    void pruningPass();
    void publishHeldRemovals();
    void rulesPass();
    void finish();
    ReadContactsResult readContacts();
    // One journal entry: 0 done, > 0 refused by the phone (reported), < 0 the link failed.
    static bool leavesOnlyTheLocalCopy(const JournalEntry& entry);
    int playEntry(JournalEntry entry);

    DeviceLink* m_link = nullptr;
    std::uint32_t m_run = 0; // the mark this run sets on the records the phone reported (see SyncAll)
    mutable std::mutex m_mutex;    // the lists below
    // Every message the phone reported in this run, in order. Only records the run did not mark
    // are looked up in it, so it is a plain list while the folders are read, and indexed by entry
    // id (m_seen, up to m_seenIndexed of the list) when the first lookup comes.
    struct Reported {
        QString entryId;
        int folderId;
    };
    std::vector<Reported> m_reported;
    QHash<QString, SeenIn> m_seen; // entry id -> phone folders
    std::size_t m_seenIndexed = 0;
    std::vector<std::int32_t> m_newMessages;
    QStringList m_problems;
    QSet<QString> m_readMarks;
    QSet<int> m_completeFolders; // folders whose read reached the end of the folder
    QSet<int> m_removalHeld;     // folders whose large removal waits for the user (this program run)
    bool m_removalConsent = false;
    QStringList m_heldNotices;
    std::atomic<bool> m_linkLost{false};
};

Synchroniser& synchroniser();

// Fills the connection thread's hooks (sync/ConnectionHooks.h) and lets the store load and save the
// journal. Call once at wiring time.
void WireSync();

} // namespace tv
