/*
 * Holds each list as a std::list of nodes in list order, plus two hashes of node iterators: one by
 * id and one by NumberIndexCode of the normalised number. Each node carries an order value that
 * grows from front to back, so an indexed lookup can pick the front-most candidate without walking
 * the list. Each public method takes m_lock and then calls a helper ending in "Locked"; the
 * helpers expect the lock to be held already. insertLocked and eraseLocked keep the list and both
 * hashes in step, and Update re-indexes a node when its number changes. Files are read record by
 * record with ReadRecord and written with WriteRecord through RecordFile.
 */
#include "contacts/ContactStore.h"

#include "core/LinkState.h"
#include "core/NumberMatch.h"
#include "platform/DataPaths.h"

#include <QFileInfo>
#include <atomic>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// One counter for every ContactStore: identifiers are never reused while the program runs, since
// they name the picture files.
IdCounter g_contactIds;

int nextId()
{
    return g_contactIds.Next();
}

} // namespace

// Reads the shared counter; appendLocked feeds every id loaded from a file into it, so the value
// covers loaded records as well as new ones.
int ContactStore::LastId()
{
    return g_contactIds.Current();
}

void ContactStore::SetLocation(const QString& deviceId, const QString& listName)
{
    std::lock_guard guard(m_lock);
    m_file.SetLocation(deviceId, listName);
}

void ContactStore::SetPath(const QString& path)
{
    std::lock_guard guard(m_lock);
    m_file.SetPath(path);
}

QString ContactStore::Path() const
{
    std::lock_guard guard(m_lock);
    return m_file.Path();
}

QString ContactStore::LastError() const
{
    std::lock_guard guard(m_lock);
    return m_file.LastError();
}

// name, number (texts), id, kind (int32), favourite (flag), company, category (texts)
void ContactStore::WriteRecord(RecordWriter& out, const Contact& c)
{
    out.Text(c.name);
    out.Text(c.number);
    out.Int(c.id);
    out.Int(c.kind);
    out.Flag(c.favourite);
    out.Text(c.company);
    out.Text(c.category);
}

Contact ContactStore::ReadRecord(RecordReader& in)
{
    Contact c;
    c.name = in.Text();
    c.number = in.Text();
    c.id = in.Int();
    c.kind = in.Int();
    c.favourite = in.Flag();
    c.company = in.Text();
    c.category = in.Text();
    return c;
}

bool ContactStore::loadLocked(const QString& listName)
{
    // RecordFile calls the lambda once per record. A record is appended only if the reader is
    // still Ok after reading it, so a cut-off last record is dropped. Records go to the back, so
    // file order becomes list order.
    return m_file.Load(listName, [this](RecordReader& in) {
        Contact c = ReadRecord(in);
        if (in.Ok()) appendLocked(std::move(c));
    });
}

bool ContactStore::Load(const QString& listName)
{
    std::lock_guard guard(m_lock);
    return loadLocked(listName);
}

bool ContactStore::Reload(const QString& listName)
{
    std::lock_guard guard(m_lock);
    // Clearing first keeps the new phone's records from landing behind the old phone's. It also
    // resets the order counters.
    clearLocked();
    return loadLocked(listName);
}

bool ContactStore::Save(int limit)
{
    std::lock_guard guard(m_lock);
    return m_file.Save([this, limit](RecordWriter& out) {
        std::size_t written = 0;
        for (const Node& node : m_nodes) {
            // The limit is checked before each write: 0 writes nothing, 25 with 40 records writes
            // the first 25, and any negative limit writes all of them.
            if (limit >= 0 && written == std::size_t(limit)) break;
            WriteRecord(out, node.contact);
            ++written;
        }
    });
}

void ContactStore::indexLocked(NodeIt it)
{
    // The buckets hold iterators, which std::list keeps valid while other nodes are added or
    // erased. Several records can share an id or a key, so each bucket is a vector.
    m_byId[it->contact.id].push_back(it);
    m_byKey[NumberIndexCode(it->normalised)].push_back(it);
}

void ContactStore::unindexLocked(NodeIt it)
{
    // Removes only this node's iterator and deletes a bucket once it is empty. It looks the key up
    // from the node's current normalised number, so it must run before that number changes.
    auto drop = [&](auto& hash, const auto& key) {
        auto bucket = hash.find(key);
        if (bucket == hash.end()) return;
        std::erase(*bucket, it);
        if (bucket->empty()) hash.erase(bucket);
    };
    drop(m_byId, it->contact.id);
    drop(m_byKey, NumberIndexCode(it->normalised));
}

ContactStore::NodeIt ContactStore::insertLocked(Contact c, bool atBack)
{
    Node node;
    node.normalised = NormaliseNumber(c.number);
    node.contact = std::move(c);
    NodeIt it;
    if (atBack || m_nodes.empty()) {
        // The first node resets both ends to 0. A back insert takes m_backOrder+1 and a front
        // insert takes m_frontOrder-1. Example: back, back, front gives 0, 1, -1, and list order
        // is -1, 0, 1, so a smaller order always means nearer the front.
        node.order = m_nodes.empty() ? (m_frontOrder = m_backOrder = 0) : ++m_backOrder;
        it = m_nodes.insert(m_nodes.end(), std::move(node));
    } else {
        node.order = --m_frontOrder;
        it = m_nodes.insert(m_nodes.begin(), std::move(node));
    }
    indexLocked(it);
    return it;
}

void ContactStore::appendLocked(Contact c)
{
    // Loaded ids are reported to the shared counter, so LastId also reflects ids read from files.
    g_contactIds.Raise(c.id);
    insertLocked(std::move(c), true);
}

void ContactStore::eraseLocked(NodeIt it)
{
    unindexLocked(it);
    m_nodes.erase(it);
}

ContactStore::NodeIt ContactStore::firstWithIdLocked(int id) const
{
    // Callers compare the result with the non-const list's end() to detect "not found", and Update
    // and Remove modify the node through it.
    auto& self = const_cast<ContactStore&>(*this);
    const auto bucket = m_byId.constFind(id);
    if (bucket == m_byId.cend()) return self.m_nodes.end();
    NodeIt best = self.m_nodes.end();
    // Of all nodes with this id, the one with the smallest order is the one a walk from the front
    // would reach first.
    for (const NodeIt& it : *bucket)
        if (best == self.m_nodes.end() || it->order < best->order) best = it;
    return best;
}

int ContactStore::Add(const QString& name, const QString& number, const QString& company,
                      const QString& category, int kind, bool atBack, bool favourite)
{
    // The id is drawn before the lock is taken; the counter is shared by every store rather than
    // guarded by this store's lock.
    Contact c{name, number, company, category, nextId(), kind, favourite};
    const int id = c.id;
    std::lock_guard guard(m_lock);
    insertLocked(std::move(c), atBack);
    return id;
}

bool ContactStore::Update(int id, const QString& name, const QString& number, const QString& company,
                          const QString& category, int kind, bool favourite)
{
    std::lock_guard guard(m_lock);
    const NodeIt it = firstWithIdLocked(id);
    if (it == m_nodes.end()) return false;
    Contact& c = it->contact;
    c.name = name;
    // The indexes are touched only when the number text changes, since the key comes from it.
    // unindexLocked must run while the old normalised number is still in the node.
    if (c.number != number) {
        unindexLocked(it);
        c.number = number;
        it->normalised = NormaliseNumber(number);
        indexLocked(it);
    }
    // kind -1 is the favourites mode: besides name and number only the star changes. Any other
    // kind replaces company, category and kind and leaves the star as it was.
    if (kind == -1) {
        c.favourite = favourite;
    } else {
        c.company = company;
        c.category = category;
        c.kind = kind;
    }
    return true;
}

bool ContactStore::Remove(int id)
{
    std::lock_guard guard(m_lock);
    const NodeIt it = firstWithIdLocked(id);
    if (it == m_nodes.end()) return false;
    // A starred record is never deleted by one Remove; a second Remove on the same id deletes it.
    if (it->contact.favourite)
        it->contact.favourite = false;
    else
        eraseLocked(it);
    return true;
}

bool ContactStore::FindById(int id, Contact* found) const
{
    std::lock_guard guard(m_lock);
    const NodeIt it = firstWithIdLocked(id);
    if (it == m_nodes.end()) return false;
    if (found) *found = it->contact;
    return true;
}

bool ContactStore::FindRecordByName(const QString& name, const QString& company, Contact* found) const
{
    std::lock_guard guard(m_lock);
    for (const Node& node : m_nodes) {
        const Contact& c = node.contact;
        // A linear walk, since there is no name index; the first match in list order wins. An
        // empty company accepts any company.
        if (c.name.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!company.isEmpty() && c.company.compare(company, Qt::CaseInsensitive) != 0) continue;
        if (found) *found = c;
        return true;
    }
    return false;
}

QString ContactStore::FindByName(const QString& name, const QString& company, Contact* found) const
{
    Contact c;
    // An empty result means either no record or a record with an empty number; FindRecordByName
    // tells these apart.
    if (!FindRecordByName(name, company, &c)) return {};
    if (found) *found = c;
    return c.number;
}

bool ContactStore::FindByNumber(const QString& number, Contact* found) const
{
    const NormalisedNumber normalised(number);
    const QStringView key = normalised.view();
    // Without this check, an empty key would still select a bucket and could match entries.
    if (key.isEmpty()) return false;
    std::lock_guard guard(m_lock);
    const auto bucket = m_byKey.constFind(NumberIndexCode(key));
    if (bucket == m_byKey.cend()) return false;
    const Node* best = nullptr;
    for (const NodeIt& it : *bucket)
        if ((!best || it->order < best->order) && NormalisedNumbersMatch(it->normalised, key)) best = &*it;
    if (!best) return false;
    if (found) *found = best->contact;
    return true;
}

void ContactStore::Clear()
{
    std::lock_guard guard(m_lock);
    clearLocked();
}

void ContactStore::clearLocked()
{
    m_nodes.clear();
    m_byId.clear();
    m_byKey.clear();
    m_frontOrder = m_backOrder = 0;
}

int ContactStore::PutAtFront(const QString& name, const QString& number, int kind)
{
    Contact c{name, number, {}, {}, nextId(), kind, false};
    const int id = c.id;
    std::lock_guard guard(m_lock);
    // The next iterator is taken before eraseLocked, which invalidates the current one. Example:
    // records "Anna" and "anna" are both removed before the new "Anna" goes to the front. Later,
    // Save(kRecentNumbersKept) keeps the newest 25.
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const auto next = std::next(it);
        if (it->contact.name.compare(name, Qt::CaseInsensitive) == 0) eraseLocked(it);
        it = next;
    }
    insertLocked(std::move(c), false);
    return id;
}

QList<Contact> ContactStore::Contacts() const
{
    std::lock_guard guard(m_lock);
    QList<Contact> out;
    out.reserve(qsizetype(m_nodes.size()));
    for (const Node& node : m_nodes)
        out.append(node.contact);
    return out;
}

qsizetype ContactStore::Count() const
{
    std::lock_guard guard(m_lock);
    return qsizetype(m_nodes.size());
}

void ContactStore::ForEach(const std::function<void(const Contact&)>& visit) const
{
    std::lock_guard guard(m_lock);
    for (const Node& node : m_nodes)
        visit(node.contact);
}

ContactStore& contactList()
{
    // Created on first use, one per process; recentNumbers below is a separate instance.
    static ContactStore store;
    return store;
}

ContactStore& recentNumbers()
{
    static ContactStore store;
    return store;
}

bool SaveFavourite(ContactStore& contacts, const QString& name, const QString& number, int id)
{
    // Nothing is added or saved in this case.
    if (name.isEmpty() || number.isEmpty()) return false;
    if (id == -1) {
        Contact known;
        // The name is matched ignoring case with any company. A new name becomes a starred Mobile
        // record at the back, and the list is saved right away.
        if (!contacts.FindRecordByName(name, {}, &known)) {
            contacts.Add(name, number, {}, {}, Mobile, true, true);
            contacts.Save(-1);
            return true;
        }
        id = known.id;
    }
    // kind -1: only name, number and the star change.
    if (contacts.Update(id, name, number, {}, {}, -1, true)) contacts.Save(-1);
    return true;
}

void ResetContacts()
{
    contactList().Clear();
    // The connection thread reads only the contacts at its next pass, as for a fresh connection.
    linkState().syncKind = 1;
    linkState().syncState = 0;
}

QString ContactPicturesFolder()
{
    return paths().storeFolder() + u"/images"_s;
}

QString ContactPicturePath(int id)
{
    const QString path = ContactPicturesFolder() + u'/' + QString::number(id) + u".jpg"_s;
    // An empty result means the picture file is not on disk.
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace tv
