/*
 * Parses and builds recipient text. walkRecipients repeatedly calls NextRecipientSeparator to cut
 * off the first entry and strip its quotes. SplitRecipientEntry then turns the entry into number
 * and name, a bare number gets its name from the lookup, and each result goes to a visitor.
 * ParseRecipients runs the walk strictly and keeps all recipients or none. ExpandRecipients runs
 * it leniently for drafts and skips bad entries. FormatRecipientEntry builds the quoted or plain
 * form that this parser reads back.
 */
#include "contacts/Recipients.h"

#include "contacts/ContactStore.h"
#include "core/MessageLimits.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {

int NextRecipientSeparator(QString& text)
{
    text = text.trimmed();
    if (!text.startsWith(u'"')) {
        const qsizetype comma = text.indexOf(u',');
        // An unquoted entry ends at the first comma, even one inside the name;
        // FormatRecipientEntry quotes such names for that reason.
        return comma < 0 ? kLastRecipient : int(comma);
    }
    text.remove(0, 1);
    qsizetype closing = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'"') continue;
        // Example: after the opening quote is removed, text 1<a""b>",2 skips the pair at 3 and 4
        // and closes at 7. Removing that quote gives 1<a""b>,2, and the result is 7.
        if (i + 1 < text.size() && text[i + 1] == u'"') {
            ++i; // a pair of quotes belongs to the entry
            continue;
        }
        closing = i;
        break;
    }
    if (closing < 0) return kRecipientSyntax;
    text.remove(closing, 1);
    qsizetype i = closing;
    while (i < text.size() && text[i] == u' ')
        ++i;
    // Only spaces may follow the closing quote; anything other than a comma after them is a syntax
    // error.
    if (i == text.size()) return kLastRecipient;
    return text[i] == u',' ? int(i) : kRecipientSyntax;
}

RecipientParts SplitRecipientEntry(const QString& entry)
{
    QString e = entry.trimmed();
    // Quotes are removed here too, so an entry given on its own, not cut by
    // NextRecipientSeparator, splits the same way.
    if (e.size() >= 2 && e.startsWith(u'"') && e.endsWith(u'"')) e = e.mid(1, e.size() - 2);
    RecipientParts parts{e, e};
    const qsizetype open = e.indexOf(u'<');
    // The number is the text before the first '<'; the name is the rest with trailing '>' removed.
    // "0151<Anna>" gives "0151" and "Anna"; without '<' both parts are the whole entry.
    if (open >= 0) {
        parts.number = e.left(open).trimmed();
        QString name = e.mid(open + 1).trimmed();
        while (name.endsWith(u'>'))
            name.chop(1);
        parts.name = name.trimmed();
    }
    return parts;
}

QString FormatRecipientEntry(const QString& number, const QString& name)
{
    QString cleanName = name;
    // Quotes are removed first, so a quote in the name cannot close the surrounding quotes early.
    cleanName.remove(u'"');
    const QString entry = number + u'<' + cleanName + u'>';
    const bool quote = cleanName.contains(u'<') || cleanName.contains(u',') || cleanName.contains(u'>');
    return quote ? u'"' + entry + u'"' : entry;
}

namespace {

bool holdsControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// One walk over the text: `visit` gets each entry's parts in order; returns the error, if any.
QString walkRecipients(const QString& text, const NameLookup& lookup,
                       const std::function<void(const Recipient&)>& visit, bool lenient)
{
    QString rest = text;
    int entries = 0;
    for (;;) {
        const int separator = NextRecipientSeparator(rest);
        if (separator == kRecipientSyntax)
            return rest.isEmpty() ? u"a quote is not closed"_s
                                  : u"a quote is not closed, or text follows a closing quote"_s;
        const bool last = separator == kLastRecipient;
        const QString entry = last ? rest : rest.left(separator);
        // The rest is not trimmed here; the next NextRecipientSeparator call trims it.
        rest = last ? QString() : rest.mid(separator + 1);
        if (entry.trimmed().isEmpty()) {
            // In strict mode an empty text still ends with the error "no recipient is given"
            // below.
            if (last) break; // a trailing comma, or an empty text
            if (!lenient) return u"an entry is empty"_s;
            continue;
        }
        const RecipientParts parts = SplitRecipientEntry(entry);
        Recipient r{parts.number, parts.name};
        if (r.number.isEmpty()) {
            if (!lenient) return u"an entry has no number"_s;
            continue;
        }
        if (!lenient && !RecipientNumberFits(r.number))
            return u"a number is longer than %1 characters"_s.arg(kMaxRecipientNumberLength);
        // The phone reads a line break as the end of a number: one entry would reach two numbers.
        if (!lenient && (holdsControl(r.number) || holdsControl(r.name)))
            return u"an entry holds a line break or another control character"_s;
        // An entry counts as bare when its number equals its name, so "12<12>" is looked up like
        // "12".
        if (parts.number == parts.name && lookup) {
            QString found = lookup(r.number);
            // A contact's name (the phone's word) travels in the entry too: no line break there.
            for (QChar& c : found)
                if (c.category() == QChar::Other_Control) c = u' ';
            // With no match, the number stays as the name.
            if (!found.isEmpty()) r.name = found;
        }
        r.name.remove(u'"');
        visit(r);
        ++entries;
        if (last) break;
    }
    if (entries == 0 && !lenient) return u"no recipient is given"_s;
    return {};
}

} // namespace

RecipientList ParseRecipients(const QString& text, const NameLookup& lookup)
{
    RecipientList list;
    list.error = walkRecipients(
        text, lookup, [&list](const Recipient& r) { list.recipients.append(r); }, false);
    // Recipients gathered before the error are dropped, so the caller gets all of them or none.
    if (!list.Ok()) list.recipients.clear();
    return list;
}

void ExpandRecipients(const QString& text, const NameLookup& lookup, QString& numbers, QString& names)
{
    QStringList n, m;
    // The lenient walk skips empty entries, entries without a number, long numbers and control
    // characters. Only a syntax error stops it, and its error text is discarded.
    walkRecipients(
        text, lookup,
        [&](const Recipient& r) {
            n << r.number;
            m << r.name;
        },
        true);
    numbers = n.join(u',');
    names = m.join(u',');
}

NameLookup ContactNameLookup()
{
    return [](const QString& number) {
        Contact found;
        // FindByNumber returns the front-most matching contact, so that contact's name is used.
        return contactList().FindByNumber(number, &found) ? found.name : QString();
    };
}

} // namespace tv
