/*
 * Decides which contacts match typed text. FilterContacts walks the store once and tries the name
 * first, then the number. RowCollector lists each contact once, inserting it in case-insensitive
 * key order and stopping at the limit. AddGroupRows appends matching category groups after the
 * contact rows, unsorted.
 */
#include "ui/send/ContactFilter.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QString dropLeadingSign(QString word)
{
    // Drops only one character: "(Tom)" becomes "Tom)", and "((x" becomes "(x"; an empty word is
    // returned unchanged.
    if (!word.isEmpty() && word.front() < u'0') word.remove(0, 1);
    return word;
}

// The first blank that cuts the name into words; one in the first place does not count.
qsizetype wordBlank(const QString& name)
{
    // Returns -1 when the name has no blank after its first character.
    return name.indexOf(u' ', 1);
}

class RowCollector {
public:
    RowCollector(SearchResult& result, int limit) : m_result(result), m_limit(limit) {}

    // A limit of 0 or less never fills.
    bool Full() const { return m_limit > 0 && m_result.rows.size() >= m_limit; }

    // False when the contact is already listed.
    bool Add(const QString& key, const Contact& c)
    {
        // The id set makes a second match for the same contact, such as its number after its name,
        // add nothing.
        if (m_ids.contains(c.id)) return false;
        m_ids.insert(c.id);
        QList<SearchRow>& rows = m_result.rows;
        // upper_bound places a new key after any equal keys, so contacts with the same key stay in
        // walking order.
        const auto at = std::upper_bound(rows.begin(), rows.end(), key, [](const QString& k, const SearchRow& r) {
            return QString::compare(k, r.key, Qt::CaseInsensitive) < 0;
        });
        rows.insert(at, SearchRow{key, c, false, {}});
        return true;
    }

private:
    SearchResult& m_result;
    int m_limit;
    QSet<int> m_ids;
};

} // namespace

QString FirstNameWord(const QString& name)
{
    const qsizetype blank = wordBlank(name);
    // For example, "Ann Lee" has its blank at 3, giving "Ann"; a name with no blank is used whole.
    return dropLeadingSign(blank > 0 ? name.left(blank) : name);
}

QString SecondNameWord(const QString& name)
{
    const qsizetype blank = wordBlank(name);
    if (blank <= 0) return {};
    const qsizetype next = name.indexOf(u' ', blank + 1);
    // "Ann Lee Smith" gives blank 3 and next 7, so mid(4, 3) is "Lee"; with no further blank, the
    // rest of the name is taken. Any third word is never matched.
    return dropLeadingSign(name.mid(blank + 1, next < 0 ? -1 : next - blank - 1));
}

SearchResult FilterContacts(const ContactStore& contacts, const QString& text, bool searchInString, int limit)
{
    SearchResult result;
    RowCollector rows(result, limit);
    const QString upperText = text.toUpper();
    contacts.ForEach([&](const Contact& c) {
        if (rows.Full()) return;
        if (searchInString) {
            const QString upperName = c.name.toUpper();
            // The upper-cased name is the key. When it does not match, or the contact is already
            // listed, the code goes on to the number check.
            if ((text.isEmpty() || upperName.contains(upperText)) && rows.Add(upperName, c)) return;
        } else {
            const QString first = FirstNameWord(c.name);
            bool added = false;
            // With empty text the first word always matches, so the second word is tried only when
            // the first was not added.
            if (text.isEmpty() || first.startsWith(text, Qt::CaseInsensitive)) added = rows.Add(first, c);
            if (!added && wordBlank(c.name) > 0) {
                const QString second = SecondNameWord(c.name);
                if (second.startsWith(text, Qt::CaseInsensitive)) added = rows.Add(second, c);
            }
            if (added) return;
        }
        // The number is tried only when no name key was added for this contact.
        if (c.number.startsWith(text, Qt::CaseInsensitive)) rows.Add(c.number, c);
    });
    // This is true whenever the limit was reached, even if exactly `limit` contacts matched.
    result.limited = rows.Full();
    return result;
}

void AddGroupRows(SearchResult& result, const QList<CategoryGroup>& groups, const QString& text)
{
    for (const CategoryGroup& g : groups) {
        if (!g.name.startsWith(text, Qt::CaseInsensitive)) continue;
        SearchRow row;
        row.key = g.name;
        row.contact.name = g.name;
        // Group rows skip the collector, so they are neither de-duplicated nor sorted and are not
        // counted against the limit.
        row.contact.id = -1;
        row.group = true;
        row.memberNames = g.memberNames;
        result.rows.append(row);
    }
}

} // namespace tv
