#include "store/MessageList.h"

#include "core/FindUnit.h"
#include "core/NumberMatch.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

constexpr std::int64_t kGap = std::int64_t(1) << 32;
// The smallest spacing a local relabelling leaves: room for 16 more insertions at one place.
constexpr std::int64_t kMinGap = std::int64_t(1) << 16;

// Locks one, two or three list mutexes in one step that cannot deadlock against another thread
// taking the same mutexes in another order.
class ListLock {
public:
    explicit ListLock(std::mutex& a, std::mutex* b = nullptr, std::mutex* c = nullptr)
        : m_a(a), m_b(b), m_c(c)
    {
        if (m_b && m_c)
            std::lock(m_a, *m_b, *m_c);
        else if (m_b)
            std::lock(m_a, *m_b);
        else
            m_a.lock();
    }
    ~ListLock()
    {
        if (m_c) m_c->unlock();
        if (m_b) m_b->unlock();
        m_a.unlock();
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    std::mutex& m_a;
    std::mutex* m_b;
    std::mutex* m_c;
};

// A point in time for ordering OLE dates: before the epoch the fraction still runs forward.
double timeKey(const OleDate& d)
{
    const double whole = std::trunc(d.value);
    return whole + std::fabs(d.value - whole);
}

// Where a date walk stops at a node: a walk passes entries newer than the message it files and
// stops at the first one that is not, or that has no valid date.
double stopKeyOf(const OleDate& d)
{
    return d.IsValid() ? timeKey(d) : -std::numeric_limits<double>::infinity();
}

QString removeSpaces(QString s)
{
    s.remove(u' ');
    return s;
}

// The index key of a number: every number NumbersMatch can pair with it has the same key. A number
// whose normalised form ("+" and digits) has at least 7 characters matches only numbers that share
// its last 6 such characters, which the key packs (4 bits each, top bit set); a shorter one matches
// only the very same text, so the key is a hash of the text (top bit clear). Equal keys need not
// match; the caller checks with NumbersMatch. No allocation: this runs for every conversation entry.
quint64 numberKey(QStringView number)
{
    quint64 packed = 0;
    int kept = 0;
    qsizetype normalisedLength = 0;
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        const char16_t c = number[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && c != u'+') continue;
        ++normalisedLength;
        if (kept < int(kNumberKeyLength)) {
            packed |= quint64(digit ? c - u'0' : 10) << (4 * kept);
            ++kept;
        } else if (normalisedLength >= kMatchMinLength) {
            break;
        }
    }
    if (normalisedLength >= kMatchMinLength) return (quint64(1) << 63) | packed;
    return quint64(qHash(number, 0)) & ~(quint64(1) << 63);
}

} // namespace

QString FormatDateText(const OleDate& date)
{
    const QDateTime t = date.ToDateTime();
    return t.isValid() ? QLocale::system().toString(t, QLocale::ShortFormat) : QString();
}

QString MessageRecord::DateText() const
{
    return FormatDateText(DateTime);
}

IdCounter& messageIds()
{
    static IdCounter counter;
    return counter;
}

MessageList::MessageList(QString listName, int kind, RecordFileKind fileKind)
    : m_listName(std::move(listName)), m_kind(kind), m_file(fileKind)
{}

void MessageList::Connect(MessageList& inbox, MessageList& sent, MessageList& conversation)
{
    inbox.m_conversation = &conversation;
    sent.m_conversation = &conversation;
    std::lock_guard lock(conversation.m_mutex);
    conversation.m_inbox = &inbox;
    conversation.m_sent = &sent;
    // An index built before the list knew its role lacks the conversation parts: build it again.
    if (conversation.m_indexed) {
        conversation.m_byLocalId.clear();
        conversation.m_byEntryId.clear();
        conversation.m_byNumberKey.clear();
        conversation.m_treeRoot = nullptr;
        conversation.m_indexed = false;
        conversation.m_keysIndexed = false;
    }
}

// ---------------------------------------------------------------------------------------------
// File

void MessageList::SetLocation(const QString& deviceId)
{
    std::lock_guard lock(m_mutex);
    m_file.SetLocation(deviceId, m_listName);
}

void MessageList::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_file.SetPath(path);
}

QString MessageList::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Path();
}

QString MessageList::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_file.LastError();
}

bool MessageList::CreatedStoreFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_file.CreatedStoreFolder();
}

bool MessageList::Load()
{
    std::lock_guard lock(m_mutex);
    return loadLocked();
}

bool MessageList::Reload()
{
    std::lock_guard lock(m_mutex);
    clearLocked();
    return loadLocked();
}

bool MessageList::loadLocked()
{
    return m_file.Load(m_listName, [this](RecordReader& r) { readRecordLocked(r); });
}

bool MessageList::LoadFromBytes(const QByteArray& fileBytes)
{
    std::lock_guard lock(m_mutex);
    return RecordFile::Parse(fileBytes, m_file.kind().header,
                             [this](RecordReader& r) { readRecordLocked(r); }) == RecordReader::State::End;
}

void ReadMessageRecord(RecordReader& r, MessageRecord& rec)
{
    rec.EntryId = r.Text();
    rec.Number = r.Text();
    rec.Name = r.Text();
    rec.Text = r.Text();
    rec.DateTime = r.Date();
    rec.RepliedText = r.Text();
    rec.RecipientText = r.Text();
    rec.Flags = r.Int();
    rec.LocalId = r.Int();
    rec.ReplyToId = r.Int();
    rec.FolderId = r.Int();
    rec.DeliveryReport = r.Flag();
}

void MessageList::readRecordLocked(RecordReader& r)
{
    MessageRecord rec{MessageRecord::NoDate{}};
    ReadMessageRecord(r, rec);
    if (!r.Ok()) return;
    messageIds().Raise(rec.LocalId);
    insertLocked(m_nodes.end(), std::move(rec));
}

static void writeMessage(RecordWriter& w, const MessageRecord& rec)
{
    w.Text(rec.EntryId);
    w.Text(rec.Number);
    w.Text(rec.Name);
    w.Text(rec.Text);
    w.Date(rec.DateTime);
    w.Text(rec.RepliedText);
    w.Text(rec.RecipientText);
    w.Int(rec.Flags);
    w.Int(rec.LocalId);
    w.Int(rec.ReplyToId);
    w.Int(rec.FolderId);
    w.Flag(rec.DeliveryReport);
}

bool MessageList::Save()
{
    std::lock_guard lock(m_mutex);
    return m_file.Save([this](RecordWriter& w) {
        for (const Node& n : m_nodes)
            writeMessage(w, n.rec);
    });
}

QByteArray MessageList::Encode() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Encode([this](RecordWriter& w) {
        for (const Node& n : m_nodes)
            writeMessage(w, n.rec);
    });
}

// ---------------------------------------------------------------------------------------------
// Node bookkeeping

// The index key of an EntryId: a 64-bit FNV-1a hash of its UTF-16 units. Equal ids have equal keys;
// lookups compare the ids themselves along the chain.
static quint64 entryKey(const QString& entryId)
{
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : entryId) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

template <class Key>
void MessageList::chainInsert(QHash<Key, Chain>& index, const Key& key, Node* n, Node* Node::*next)
{
    Chain& c = index[key];
    n->*next = nullptr;
    if (!c.head) {
        c.head = c.tail = n;
    } else if (n->pos > c.tail->pos) {
        c.tail->*next = n;
        c.tail = n;
    } else if (n->pos < c.head->pos) {
        n->*next = c.head;
        c.head = n;
    } else {
        Node* before = c.head;
        while (before->*next && (before->*next)->pos < n->pos)
            before = before->*next;
        n->*next = before->*next;
        before->*next = n;
    }
}

template <class Key>
void MessageList::chainErase(QHash<Key, Chain>& index, const Key& key, Node* n, Node* Node::*next)
{
    const auto found = index.find(key);
    if (found == index.end()) return;
    Chain& c = found.value();
    Node* prev = nullptr;
    for (Node* at = c.head; at; prev = at, at = at->*next) {
        if (at != n) continue;
        (prev ? prev->*next : c.head) = n->*next;
        if (c.tail == n) c.tail = prev;
        break;
    }
    if (!c.head) index.erase(found);
}

void MessageList::indexLocked(Iter it)
{
    Node* n = &*it;
    n->self = it;
    if (!m_indexed) return;
    if (m_keysIndexed) indexKeysLocked(*n);
    if (isConversation() && !n->rec.Number.isEmpty()) {
        n->numberKey = numberKey(n->rec.Number);
        auto thread = m_byNumberKey.find(n->numberKey);
        if (thread == m_byNumberKey.end()) thread = m_byNumberKey.emplace(n->numberKey, NumberThread(&m_pool));
        // A node mostly joins its thread at one of its ends (a load goes in list order, a phone
        // reports its messages oldest or newest first): the hint then spares the walk through the
        // thread's other nodes.
        NumberThread& nodes = *thread;
        nodes.insert(!nodes.empty() && n->pos < (*nodes.begin())->pos ? nodes.begin() : nodes.end(), n);
    }
}

void MessageList::indexKeysLocked(Node& n)
{
    chainInsert(m_byLocalId, n.rec.LocalId, &n, &Node::nextSameLocalId);
    if (!n.rec.EntryId.isEmpty()) chainInsert(m_byEntryId, entryKey(n.rec.EntryId), &n, &Node::nextSameEntryId);
}

void MessageList::unindexLocked(Iter it)
{
    if (!m_indexed) return;
    Node* n = &*it;
    if (m_keysIndexed) {
        chainErase(m_byLocalId, n->rec.LocalId, n, &Node::nextSameLocalId);
        if (!n->rec.EntryId.isEmpty()) chainErase(m_byEntryId, entryKey(n->rec.EntryId), n, &Node::nextSameEntryId);
    }
    if (isConversation() && !n->rec.Number.isEmpty()) {
        const auto found = m_byNumberKey.find(n->numberKey);
        if (found != m_byNumberKey.end()) {
            found->erase(n);
            if (found->empty()) m_byNumberKey.erase(found);
        }
    }
}

void MessageList::renumberLocked()
{
    // The order does not change, so the chains and sets stay sorted.
    std::int64_t pos = 0;
    for (Node& n : m_nodes) {
        n.pos = pos;
        pos += kGap;
    }
}

void MessageList::relabelAroundLocked(Iter before)
{
    // Many insertions at one place (a long thread filled newest first) use up the keys there. The
    // neighbourhood is widened, doubling, until its keys can be spread kMinGap apart; only when it
    // takes the whole list is the whole list renumbered. Keys stay in order, so the chains, the sets
    // and the tree stay valid.
    Iter first = std::prev(before);
    Iter last = before;
    std::int64_t count = 2;
    const Iter back = std::prev(m_nodes.end());
    for (std::int64_t widen = 1;; widen *= 2) {
        if ((last->pos - first->pos) / (count - 1) >= kMinGap) break;
        if (first == m_nodes.begin() && last == back) {
            renumberLocked();
            return;
        }
        for (std::int64_t i = 0; i < widen && first != m_nodes.begin(); ++i, ++count)
            --first;
        for (std::int64_t i = 0; i < widen && last != back; ++i, ++count)
            ++last;
    }
    const std::int64_t low = first->pos;
    const std::int64_t step = (last->pos - low) / (count - 1);
    std::int64_t i = 0;
    for (Iter it = first;; ++it, ++i) {
        it->pos = low + i * step;
        if (it == last) break;
    }
}

MessageList::Iter MessageList::insertLocked(Iter before, const MessageRecord& rec)
{
    return insertLocked(before, MessageRecord(rec));
}

MessageList::Iter MessageList::insertLocked(Iter before, MessageRecord&& rec)
{
    auto positionFor = [&]() -> std::optional<std::int64_t> {
        if (m_nodes.empty()) return 0;
        if (before == m_nodes.end()) return m_nodes.back().pos + kGap;
        if (before == m_nodes.begin()) return before->pos - kGap;
        const std::int64_t hi = before->pos;
        const std::int64_t lo = std::prev(before)->pos;
        if (hi - lo < 2) return std::nullopt;
        return lo + (hi - lo) / 2;
    };
    std::optional<std::int64_t> pos = positionFor();
    if (!pos) {
        relabelAroundLocked(before);
        pos = positionFor();
    }
    Iter it = m_nodes.emplace(before, std::move(rec));
    it->pos = *pos;
    indexLocked(it);
    if (m_indexed && isConversation()) treeInsert(&*it, before == m_nodes.end() ? nullptr : &*before);
    return it;
}

void MessageList::eraseLocked(Iter it)
{
    unindexLocked(it);
    if (m_indexed && isConversation()) treeErase(&*it);
    if (m_cursorValid && m_cursor == it) ++m_cursor;
    m_nodes.erase(it);
}

// ---------------------------------------------------------------------------------------------
// The date tree of the conversation list

quint32 MessageList::nextRank()
{
    // xorshift: ranks only need to look random to keep the tree shallow.
    quint32 x = m_rankSeed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_rankSeed = x;
    return x;
}

namespace {

template <class N> void recomputeMin(N* n)
{
    double m = n->stopKey;
    if (n->left) m = std::min(m, n->left->minStopKey);
    if (n->right) m = std::min(m, n->right->minStopKey);
    n->minStopKey = m;
}

} // namespace

void MessageList::treeRotateUp(Node* n)
{
    Node* p = n->up;
    Node* g = p->up;
    if (p->left == n) {
        p->left = n->right;
        if (n->right) n->right->up = p;
        n->right = p;
    } else {
        p->right = n->left;
        if (n->left) n->left->up = p;
        n->left = p;
    }
    p->up = n;
    n->up = g;
    if (!g)
        m_treeRoot = n;
    else if (g->left == p)
        g->left = n;
    else
        g->right = n;
    recomputeMin(p);
    recomputeMin(n);
}

void MessageList::treeInsert(Node* n, Node* before)
{
    n->left = n->right = nullptr;
    n->rank = nextRank();
    n->stopKey = stopKeyOf(n->rec.DateTime);
    n->minStopKey = n->stopKey;
    if (!m_treeRoot) {
        n->up = nullptr;
        m_treeRoot = n;
        return;
    }
    // The new node goes right in front of `before` in the in-order walk: as its left child, or as
    // the right child of the last node of its left subtree (of the whole tree for the end).
    Node* parent = before ? before->left : m_treeRoot;
    if (before && !parent) {
        parent = before;
        before->left = n;
    } else {
        while (parent->right)
            parent = parent->right;
        parent->right = n;
    }
    n->up = parent;
    for (Node* p = parent; p && p->minStopKey > n->stopKey; p = p->up)
        p->minStopKey = n->stopKey;
    while (n->up && n->up->rank < n->rank)
        treeRotateUp(n);
}

void MessageList::treeErase(Node* n)
{
    while (n->left && n->right)
        treeRotateUp(n->left->rank > n->right->rank ? n->left : n->right);
    Node* child = n->left ? n->left : n->right;
    Node* p = n->up;
    if (child) child->up = p;
    if (!p)
        m_treeRoot = child;
    else if (p->left == n)
        p->left = child;
    else
        p->right = child;
    for (; p; p = p->up)
        recomputeMin(p);
    n->up = n->left = n->right = nullptr;
}

void MessageList::treeBuild()
{
    // In list order with a stack of the right spine: linear. A node leaves the stack once its
    // subtree is complete, which is when its minimum can be taken.
    m_treeRoot = nullptr;
    std::vector<Node*> spine;
    for (Node& n : m_nodes) {
        n.up = n.left = n.right = nullptr;
        n.rank = nextRank();
        n.stopKey = stopKeyOf(n.rec.DateTime);
        Node* below = nullptr;
        while (!spine.empty() && spine.back()->rank < n.rank) {
            below = spine.back();
            spine.pop_back();
            recomputeMin(below);
        }
        n.left = below;
        if (below) below->up = &n;
        if (!spine.empty()) {
            spine.back()->right = &n;
            n.up = spine.back();
        }
        spine.push_back(&n);
    }
    if (spine.empty()) return;
    m_treeRoot = spine.front();
    while (!spine.empty()) {
        recomputeMin(spine.back());
        spine.pop_back();
    }
}

MessageList::Node* MessageList::treeFirstStop(Node* from, double time) const
{
    auto firstIn = [time](Node* t) { // t->minStopKey <= time
        for (;;) {
            if (t->left && t->left->minStopKey <= time)
                t = t->left;
            else if (t->stopKey <= time)
                return t;
            else
                t = t->right;
        }
    };
    if (from->stopKey <= time) return from;
    if (from->right && from->right->minStopKey <= time) return firstIn(from->right);
    for (Node *child = from, *p = from->up; p; child = p, p = p->up) {
        if (p->left != child) continue; // came up from the right: p lies before `from`
        if (p->stopKey <= time) return p;
        if (p->right && p->right->minStopKey <= time) return firstIn(p->right);
    }
    return nullptr;
}

void MessageList::ensureIndexedLocked()
{
    if (m_indexed) return;
    m_indexed = true;
    const qsizetype count = qsizetype(m_nodes.size());
    if (isConversation()) m_byNumberKey.reserve(count / 4);
    for (Iter it = m_nodes.begin(); it != m_nodes.end(); ++it)
        indexLocked(it);
    if (isConversation()) treeBuild();
}

void MessageList::ensureKeysIndexedLocked()
{
    if (m_keysIndexed) return;
    m_keysIndexed = true;
    const qsizetype count = qsizetype(m_nodes.size());
    m_byLocalId.reserve(count);
    m_byEntryId.reserve(count);
    if (!m_indexed) {
        ensureIndexedLocked(); // its walk files the keys too
        return;
    }
    for (Node& n : m_nodes) // in list order: each joins its chains at the end
        indexKeysLocked(n);
}

void MessageList::clearLocked()
{
    m_nodes.clear();
    m_byLocalId.clear();
    m_byEntryId.clear();
    m_byNumberKey.clear();
    m_treeRoot = nullptr;
    m_indexed = false;
    m_keysIndexed = false;
    m_cursorValid = false;
}

MessageList::Iter MessageList::findByIdLocked(std::int32_t localId)
{
    ensureKeysIndexedLocked();
    const auto found = m_byLocalId.constFind(localId);
    return found == m_byLocalId.constEnd() ? m_nodes.end() : found->head->self;
}

MessageList::Iter MessageList::findByEntryIdLocked(const QString& entryId)
{
    if (entryId.isEmpty()) {
        for (Iter it = m_nodes.begin(); it != m_nodes.end(); ++it)
            if (it->rec.EntryId.isEmpty()) return it;
        return m_nodes.end();
    }
    ensureKeysIndexedLocked();
    const auto chain = m_byEntryId.constFind(entryKey(entryId));
    if (chain != m_byEntryId.constEnd())
        for (Node* n = chain->head; n; n = n->nextSameEntryId)
            if (n->rec.EntryId == entryId) return n->self;
    return m_nodes.end();
}

std::vector<MessageList::Iter> MessageList::allByEntryIdLocked(const QString& entryId)
{
    // A message the phone does not know has no EntryId: nothing ties it to a message of another
    // list, so an empty one never propagates.
    std::vector<Iter> found;
    if (entryId.isEmpty()) return found;
    ensureKeysIndexedLocked();
    const auto chain = m_byEntryId.constFind(entryKey(entryId));
    if (chain == m_byEntryId.constEnd()) return found;
    for (Node* n = chain->head; n; n = n->nextSameEntryId)
        if (n->rec.EntryId == entryId) found.push_back(n->self);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Adding

std::int32_t MessageList::Add(const MessageRecord& record, std::int32_t newFlags, const OleDate& date)
{
    return Add(MessageRecord(record), newFlags, date);
}

std::int32_t MessageList::Add(MessageRecord&& record, std::int32_t newFlags, const OleDate& date)
{
    MessageRecord rec = std::move(record);
    rec.Number = removeSpaces(std::move(rec.Number));
    if (date.IsValid()) rec.DateTime = date;
    if (rec.LocalId == -1) rec.LocalId = messageIds().Next();
    if (newFlags != -1) rec.Flags = newFlags;

    const bool feeds = m_conversation && (m_kind == 1 || m_kind == 3);
    ListLock lock(m_mutex, feeds ? &m_conversation->m_mutex : nullptr);
    const Iter it = insertLocked(m_nodes.begin(), std::move(rec));
    // The node's record, read under both locks: the conversation entries copy it from there.
    if (feeds) m_conversation->addConversationLocked(it->rec, m_kind);
    return it->rec.LocalId;
}

void MessageList::Append(const MessageRecord& record)
{
    std::lock_guard lock(m_mutex);
    messageIds().Raise(record.LocalId);
    insertLocked(m_nodes.end(), record);
}

void MessageList::addConversationLocked(const MessageRecord& rec, int kind)
{
    const QString numbers = (rec.Flags & flags::Admin) ? u"Admin"_s : rec.Number;
    const bool several = IndexOfUnit(numbers, u',') >= 0;
    for (qsizetype start = 0; start < numbers.size();) {
        const qsizetype comma = several ? IndexOfUnit(numbers, u',', start) : -1;
        const qsizetype end = comma < 0 ? numbers.size() : comma;
        const QStringView number = QStringView(numbers).mid(start, end - start);
        start = end + 1;
        if (number.isEmpty()) continue; // "a,,b": an empty piece names nobody

        // The first entry in list order whose number matches; only entries under the same key can.
        Iter match = m_nodes.end();
        ensureIndexedLocked();
        const auto keyed = m_byNumberKey.constFind(numberKey(number));
        if (keyed != m_byNumberKey.constEnd()) {
            for (Node* n : *keyed) {
                // The same text always matches (it is not empty): the usual case needs no normalising.
                if (n->rec.Number == number || NumbersMatch(n->rec.Number, number)) {
                    match = n->self;
                    break;
                }
            }
        }

        MessageRecord copy = rec;
        if (copy.Name.size() > 100) copy.Name = copy.Name.left(90) + u"..."_s;
        // Same thread: keep its writing of the number. A message to one number shares its text.
        if (match != m_nodes.end())
            copy.Number = match->rec.Number;
        else if (several)
            copy.Number = number.toString();
        else
            copy.Number = numbers;
        copy.LocalId = messageIds().Next();
        if (kind == 3) copy.Flags = flags::Outgoing | (several ? flags::Several : 0);

        if (match == m_nodes.end()) {
            insertLocked(m_nodes.end(), std::move(copy));
            continue;
        }
        // Same thread: its order from the newest down. That is: in front of the first entry from
        // the match on, in list order (whichever thread it belongs to), that is not newer or has no
        // date; the tree finds it without the walk.
        Iter it = match;
        if (copy.DateTime.IsValid()) {
            Node* stop = treeFirstStop(&*match, timeKey(copy.DateTime));
            it = stop ? stop->self : m_nodes.end();
        }
        insertLocked(it, std::move(copy));
    }
}

// ---------------------------------------------------------------------------------------------
// Walking and finding

void MessageList::SetFolderFilter(int folderId)
{
    std::lock_guard lock(m_mutex);
    m_folderFilter = folderId;
}

bool MessageList::First(MessageRecord* out)
{
    {
        std::lock_guard lock(m_mutex);
        m_cursor = m_nodes.begin();
        m_cursorValid = true;
    }
    return Next(out);
}

bool MessageList::Next(MessageRecord* out)
{
    std::lock_guard lock(m_mutex);
    if (!m_cursorValid) return false;
    while (m_cursor != m_nodes.end() && !passes(*m_cursor))
        ++m_cursor;
    if (m_cursor == m_nodes.end()) return false;
    m_current = m_cursor->rec;
    ++m_cursor;
    if (out) *out = *m_current;
    return true;
}

MessageRecord MessageList::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_current ? *m_current : MessageRecord(MessageRecord::NoDate{});
}

bool MessageList::FindById(std::int32_t localId, MessageRecord* out)
{
    std::lock_guard lock(m_mutex);
    const Iter it = findByIdLocked(localId);
    if (it == m_nodes.end()) return false;
    m_current = it->rec;
    if (out) *out = it->rec;
    return true;
}

bool MessageList::FindByEntryId(const QString& entryId, MessageRecord* out)
{
    std::lock_guard lock(m_mutex);
    // A synchronisation asks every phone folder for each message it reads; most are still empty
    // on the first one, and need no index built for the question.
    if (m_nodes.empty()) return false;
    const Iter it = findByEntryIdLocked(entryId);
    if (it == m_nodes.end()) return false;
    m_current = it->rec;
    if (out) *out = it->rec;
    return true;
}

int MessageList::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_nodes.size());
}

std::vector<MessageRecord> MessageList::Records(int folderId) const
{
    std::lock_guard lock(m_mutex);
    std::vector<MessageRecord> out;
    out.reserve(m_nodes.size());
    for (const Node& n : m_nodes)
        if (folderId == 0 || n.rec.FolderId == folderId) out.push_back(n.rec);
    return out;
}

void MessageList::SetRunMark(std::int32_t localId, std::uint32_t run)
{
    std::lock_guard lock(m_mutex);
    const Iter it = findByIdLocked(localId);
    if (it != m_nodes.end()) it->runMark = run;
}

std::vector<MessageRecord> MessageList::RecordsWithoutRunMark(std::uint32_t run, qsizetype* listSize) const
{
    std::lock_guard lock(m_mutex);
    std::vector<MessageRecord> out;
    for (const Node& n : m_nodes)
        if (n.runMark != run) out.push_back(n.rec);
    if (listSize) *listSize = qsizetype(m_nodes.size());
    return out;
}

void MessageList::Clear()
{
    std::lock_guard lock(m_mutex);
    clearLocked();
}

// ---------------------------------------------------------------------------------------------
// Changing, with propagation between a message and its conversation entries

#define TV_LOCK_WITH_PEERS(noPropagate)                                                                      \
    std::mutex* peerA = nullptr;                                                                             \
    std::mutex* peerB = nullptr;                                                                             \
    if (!(noPropagate)) {                                                                                    \
        if (isConversation()) {                                                                              \
            peerA = &m_inbox->m_mutex;                                                                       \
            peerB = &m_sent->m_mutex;                                                                        \
        } else if (m_conversation && (m_kind == 1 || m_kind == 3)) {                                         \
            peerA = &m_conversation->m_mutex;                                                                \
        }                                                                                                    \
    }                                                                                                        \
    ListLock lock(m_mutex, peerA, peerB)

bool MessageList::DeleteById(std::int32_t localId, bool noPropagate)
{
    TV_LOCK_WITH_PEERS(noPropagate);
    const Iter it = findByIdLocked(localId);
    if (it == m_nodes.end()) return false;
    return deleteLocked(it, noPropagate);
}

bool MessageList::deleteLocked(Iter it, bool noPropagate)
{
    const QString entryId = it->rec.EntryId;
    const bool outgoing = it->rec.Flags & flags::Outgoing;
    eraseLocked(it);
    if (noPropagate) return true;
    if (isConversation()) {
        MessageList* source = outgoing ? m_sent : m_inbox;
        for (Iter other : source->allByEntryIdLocked(entryId))
            source->eraseLocked(other);
    } else if (m_conversation && (m_kind == 1 || m_kind == 3)) {
        // Every conversation entry of the message goes: one per number it went to.
        for (Iter entry : m_conversation->allByEntryIdLocked(entryId))
            m_conversation->eraseLocked(entry);
    }
    return true;
}

void MessageList::RemoveFolder(int folderId)
{
    std::lock_guard lock(m_mutex);
    if (folderId == -1) {
        clearLocked();
        return;
    }
    for (Iter it = m_nodes.begin(); it != m_nodes.end();) {
        Iter here = it++;
        if (here->rec.FolderId == folderId) eraseLocked(here);
    }
}

void MessageList::setFlagsLocked(Node& node, std::int32_t value, bool exactReplied)
{
    const std::int32_t old = node.rec.Flags;
    const std::int32_t state = old & flags::StateBits;
    std::int32_t low;
    if ((value & flags::StateBits) == flags::Replied)
        low = exactReplied ? (value & flags::StateBits) : ((state & flags::Read) | flags::Replied);
    else
        low = (state & flags::Replied) | (value & flags::Read);
    // A conversation entry of a sent message is neither read nor unread.
    if (isConversation() && (old & flags::Outgoing)) low = flags::Outgoing;
    node.rec.Flags = (old & ~flags::StateBits) | low;
}

bool MessageList::SetFlags(std::int32_t localId, std::int32_t value, bool noPropagate)
{
    TV_LOCK_WITH_PEERS(noPropagate);
    const Iter it = findByIdLocked(localId);
    if (it == m_nodes.end()) return false;
    const bool outgoing = it->rec.Flags & flags::Outgoing;
    setFlagsLocked(*it, value, noPropagate);
    if (noPropagate) return true;
    // The copies take the change by the same rule as a direct call, so that marking a message
    // replied never makes its copy unread.
    if (isConversation()) {
        MessageList* source = outgoing ? m_sent : m_inbox;
        for (Iter other : source->allByEntryIdLocked(it->rec.EntryId))
            source->setFlagsLocked(*other, value, false);
    } else if (peerA) {
        const std::int32_t carried = m_kind == 3 ? (value | flags::Outgoing) : value;
        for (Iter entry : m_conversation->allByEntryIdLocked(it->rec.EntryId))
            m_conversation->setFlagsLocked(*entry, carried, false);
    }
    return true;
}

bool MessageList::SetEntryId(std::int32_t localId, const QString& entryId, bool noPropagate)
{
    TV_LOCK_WITH_PEERS(noPropagate || isConversation());
    const Iter it = findByIdLocked(localId);
    if (it == m_nodes.end()) return false;
    const QString oldId = it->rec.EntryId;
    auto rename = [](MessageList& list, Iter node, const QString& id) {
        list.unindexLocked(node);
        node->rec.EntryId = id;
        list.indexLocked(node);
    };
    rename(*this, it, entryId);
    if (peerA && !isConversation())
        for (Iter entry : m_conversation->allByEntryIdLocked(oldId))
            rename(*m_conversation, entry, entryId);
    return true;
}

bool MessageList::MarkReplied(std::int32_t localId)
{
    TV_LOCK_WITH_PEERS(false);
    const Iter it = findByIdLocked(localId);
    if (it == m_nodes.end()) return false;
    const QString when = FormatDateText(OleDate::Now());
    const bool outgoing = it->rec.Flags & flags::Outgoing;
    it->rec.RepliedText = when;
    setFlagsLocked(*it, flags::Replied, false);
    if (isConversation()) {
        MessageList* source = outgoing ? m_sent : m_inbox;
        for (Iter other : source->allByEntryIdLocked(it->rec.EntryId)) {
            other->rec.RepliedText = when;
            source->setFlagsLocked(*other, flags::Replied, false);
        }
    } else if (peerA) {
        const std::int32_t carried = m_kind == 3 ? (flags::Replied | flags::Outgoing) : flags::Replied;
        for (Iter entry : m_conversation->allByEntryIdLocked(it->rec.EntryId)) {
            entry->rec.RepliedText = when;
            m_conversation->setFlagsLocked(*entry, carried, false);
        }
    }
    return true;
}

bool MessageList::SetFolderOfEntry(const QString& entryId, int folderId)
{
    std::lock_guard lock(m_mutex);
    const Iter it = findByEntryIdLocked(entryId);
    if (it == m_nodes.end()) return false;
    it->rec.FolderId = folderId;
    return true;
}

} // namespace tv
