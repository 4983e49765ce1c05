#pragma once
// The phone's messages in the order it keeps them, with an index by entry id and by folder, so that
// handing out a folder's list costs a lookup per message instead of a walk over the whole phone.
//
// It reads like a QList (size, [], first, last, iteration) and every change goes through it:
// append, removeAt, removeIf, clear. An element reached through a non-const access (operator[],
// first, last, begin/end) may have had its entry id or folder changed, so it is looked at again
// before the next lookup; a reference obtained that way is good until the next lookup or change.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <set>
#include <vector>

namespace tv::phone {

struct PhoneMessage {
    QString entryId;
    int folder = 1;
    QStringList numbers;
    QString name; // the sender's name as the phone knows it (incoming only)
    QString body;
    QDateTime date;
    bool read = false;
};

class MessageTable {
public:
    using iterator = QList<PhoneMessage>::iterator;
    using const_iterator = QList<PhoneMessage>::const_iterator;

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const PhoneMessage& at(qsizetype i) const { return m_items.at(i); }
    const PhoneMessage& operator[](qsizetype i) const { return m_items.at(i); }
    PhoneMessage& operator[](qsizetype i);
    const PhoneMessage& first() const { return m_items.first(); }
    const PhoneMessage& last() const { return m_items.last(); }
    PhoneMessage& first() { return (*this)[0]; }
    PhoneMessage& last() { return (*this)[m_items.size() - 1]; }

    const_iterator begin() const { return m_items.cbegin(); }
    const_iterator end() const { return m_items.cend(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }
    iterator begin();
    iterator end();

    void append(const PhoneMessage& m);
    void append(PhoneMessage&& m);
    void removeAt(qsizetype i);
    template <class Predicate> qsizetype removeIf(Predicate pred);
    void clear();

    // The position of the first message with this entry id; -1 when there is none.
    qsizetype IndexOf(const QString& entryId) const;
    // The positions of the messages filed in `folder`, in list order.
    QList<qsizetype> InFolder(int folder) const;

private:
    void index(qsizetype i) const;
    void unindex(qsizetype i) const;
    void keepAt(qsizetype i); // a non-const access to position i
    void settle() const;      // brings the index up to the accessed elements
    qsizetype positionOf(quint64 serial) const;
    void removeRows(const std::vector<bool>& doomed);

    QList<PhoneMessage> m_items;
    // Per position: a number that never changes or repeats (ascending along the list, so a
    // position is found by bisection), and the entry id and folder the index last saw.
    std::vector<quint64> m_serials;
    mutable QStringList m_indexedIds;
    mutable std::vector<int> m_indexedFolders;
    quint64 m_nextSerial = 0;
    mutable QMultiHash<QString, quint64> m_byId;
    mutable QHash<int, std::set<quint64>> m_byFolder;
    mutable std::vector<quint64> m_accessed;
    mutable bool m_accessedAll = false;
};

template <class Predicate> qsizetype MessageTable::removeIf(Predicate pred)
{
    std::vector<bool> doomed(size_t(m_items.size()), false);
    qsizetype count = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (pred(std::as_const(m_items[i]))) {
            doomed[size_t(i)] = true;
            ++count;
        }
    if (count) removeRows(doomed);
    return count;
}

} // namespace tv::phone
