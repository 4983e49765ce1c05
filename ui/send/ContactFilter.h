#pragma once
// Which contacts match what the user typed: the rows of the To field's pop-up list and of the send
// window's contact list. No widgets here, so the rules can be tested and measured alone.
//
// A contact is listed once, under the first of its parts that matched (the key), and the rows are
// kept in ascending key order, ignoring case:
//   - SearchInString on: the upper-cased name when it contains the text anywhere;
//   - off: the first word of the name, else its second word, when it begins with the text (a first
//     character below "0", such as the "(" of "(Tom) Smith", is not part of a word);
//   - else the number, when it begins with the text.
// An empty text lists every contact.

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

struct SearchRow {
    QString key;
    Contact contact;            // id -1 for a category group row
    bool group = false;         // a category group: contact.name is the group's name
    QStringList memberNames;    // group rows only
};

struct SearchResult {
    QList<SearchRow> rows;
    bool limited = false; // the limit was reached
};

// The first and second word of a name as the matching sees them.
QString FirstNameWord(const QString& name);
QString SecondNameWord(const QString& name);

// Walks `contacts` in list order; stops once `limit` rows are listed (limit <= 0: no limit).
SearchResult FilterContacts(const ContactStore& contacts, const QString& text, bool searchInString,
                            int limit = 0);
// Adds every group whose name begins with `text` (ignoring case) after the contact rows.
void AddGroupRows(SearchResult& result, const QList<CategoryGroup>& groups, const QString& text);

} // namespace tv
