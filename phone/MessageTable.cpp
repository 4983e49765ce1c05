/*
 * Keeps messages in a list with two indexes, by entry id and by folder, keyed by a per-message
 * serial instead of a position, so removing rows never renumbers them; a serial's position is
 * found by bisection. Writes through non-const access are not seen as they happen: keepAt notes
 * which serials were reached, and settle, called first by each lookup, re-indexes only those whose
 * entry id or folder differs from the stored snapshot.
 */
#include "phone/MessageTable.h"

#include <algorithm>

namespace tv::phone {

PhoneMessage& MessageTable::operator[](qsizetype i)
{
    keepAt(i);
    return m_items[i];
}

MessageTable::iterator MessageTable::begin()
{
    m_accessedAll = true;
    return m_items.begin();
}

MessageTable::iterator MessageTable::end()
{
    m_accessedAll = true;
    return m_items.end();
}

// The same position reached twice is noted twice. With 3 messages the fourth noted access exceeds
// the size and switches to a full recheck.
void MessageTable::keepAt(qsizetype i)
{
    if (m_accessedAll || i < 0 || i >= m_items.size()) return;
    m_accessed.push_back(m_serials[size_t(i)]);
    // Past one access per message a whole recheck is cheaper than looking each one up.
    if (qsizetype(m_accessed.size()) > m_items.size()) {
        m_accessed.clear();
        m_accessedAll = true;
    }
}

// The snapshot of id and folder is what unindex later removes, so the old keys are found even
// after the message changed.
void MessageTable::index(qsizetype i) const
{
    const PhoneMessage& m = m_items.at(i);
    const quint64 serial = m_serials[size_t(i)];
    m_indexedIds[i] = m.entryId;
    m_indexedFolders[size_t(i)] = m.folder;
    m_byId.insert(m.entryId, serial);
    m_byFolder[m.folder].insert(serial);
}

void MessageTable::unindex(qsizetype i) const
{
    const quint64 serial = m_serials[size_t(i)];
    m_byId.remove(m_indexedIds.at(i), serial);
    const auto folder = m_byFolder.find(m_indexedFolders[size_t(i)]);
    if (folder != m_byFolder.end()) {
        folder->erase(serial);
        // An empty set is dropped, so InFolder answers an empty list through the missing key.
        if (folder->empty()) m_byFolder.erase(folder);
    }
}

void MessageTable::settle() const
{
    auto recheck = [this](qsizetype i) {
        const PhoneMessage& m = m_items.at(i);
        // Unchanged messages keep their entries; a changed one loses its old keys before gaining
        // the new ones.
        if (m.entryId == m_indexedIds.at(i) && m.folder == m_indexedFolders[size_t(i)]) return;
        unindex(i);
        index(i);
    };
    if (m_accessedAll) {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            recheck(i);
    } else {
        for (const quint64 serial : m_accessed) {
            const qsizetype i = positionOf(serial);
            if (i >= 0) recheck(i); // removed meanwhile: nothing to look at
        }
    }
    m_accessed.clear();
    m_accessedAll = false;
}

qsizetype MessageTable::positionOf(quint64 serial) const
{
    // Bisection works because serials ascend along the list: each append takes a larger one and
    // removals keep the order.
    const auto found = std::lower_bound(m_serials.begin(), m_serials.end(), serial);
    return found != m_serials.end() && *found == serial ? qsizetype(found - m_serials.begin()) : -1;
}

void MessageTable::append(const PhoneMessage& m)
{
    append(PhoneMessage(m));
}

void MessageTable::append(PhoneMessage&& m)
{
    m_items.append(std::move(m));
    m_serials.push_back(m_nextSerial++);
    m_indexedIds.append(QString());
    m_indexedFolders.push_back(0);
    index(m_items.size() - 1);
}

void MessageTable::removeAt(qsizetype i)
{
    // unindex comes first because it reads this position's serial and snapshot; a removed serial
    // still noted as accessed is skipped later, as positionOf gives -1.
    unindex(i);
    m_items.removeAt(i);
    m_serials.erase(m_serials.begin() + i);
    m_indexedIds.removeAt(i);
    m_indexedFolders.erase(m_indexedFolders.begin() + i);
}

// One pass rebuilds every parallel array from the kept rows instead of shifting them per removal;
// doomed holds one flag per row.
void MessageTable::removeRows(const std::vector<bool>& doomed)
{
    QList<PhoneMessage> items;
    std::vector<quint64> serials;
    QStringList ids;
    std::vector<int> folders;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (doomed[size_t(i)]) {
            unindex(i);
            continue;
        }
        items.append(std::move(m_items[i]));
        serials.push_back(m_serials[size_t(i)]);
        ids.append(m_indexedIds.at(i));
        folders.push_back(m_indexedFolders[size_t(i)]);
    }
    m_items = std::move(items);
    m_serials = std::move(serials);
    m_indexedIds = std::move(ids);
    m_indexedFolders = std::move(folders);
}

void MessageTable::clear()
{
    m_items.clear();
    m_serials.clear();
    m_indexedIds.clear();
    m_indexedFolders.clear();
    m_byId.clear();
    m_byFolder.clear();
    m_accessed.clear();
    m_accessedAll = false;
}

qsizetype MessageTable::IndexOf(const QString& entryId) const
{
    settle();
    // Duplicates are rare (only a description that repeats an id makes them): the first in list
    // order is the one with the smallest serial.
    quint64 first = 0;
    bool found = false;
    for (auto [it, end] = m_byId.equal_range(entryId); it != end; ++it) {
        // The smallest serial is the earliest in list order: with serials 2 and 7 sharing an id,
        // the position of 2 is returned.
        if (!found || *it < first) first = *it;
        found = true;
    }
    return found ? positionOf(first) : -1;
}

QList<qsizetype> MessageTable::InFolder(int folder) const
{
    settle();
    QList<qsizetype> out;
    const auto found = m_byFolder.constFind(folder);
    if (found == m_byFolder.constEnd()) return out;
    out.reserve(qsizetype(found->size()));
    // std::set yields serials in ascending order, so positions come out in list order.
    for (const quint64 serial : *found)
        out.append(positionOf(serial));
    return out;
}

} // namespace tv::phone
