#pragma once
// The recipient syntax: the one line of text that names the receivers of an SMS (the "To" field,
// a rule's number fields, an automatic reply, the automation "SendSMS").
//
//   recipient text   entry { "," entry }            white space around entries is ignored
//   entry            number "<" name ">"            0151234567<Anna Berg>
//                  | '"' number "<" name ">" '"'    quoted when the name holds "<", "," or ">";
//                                                   inside the quotes a comma belongs to the entry,
//                                                   "" does not end it; only spaces may follow the
//                                                   closing quote before the next comma
//                  | number                         bare: the name is looked up among the contacts
//
// Names never carry double quotes (FormatRecipientEntry removes them); numbers are used unchanged.

#include <QList>
#include <QString>
#include <functional>

namespace tv {

// Results of NextRecipientSeparator besides an index.
inline constexpr int kLastRecipient = -1;   // the text holds one entry (or none)
inline constexpr int kRecipientSyntax = -2; // an unterminated quote, or text after a closing quote

// Trims `text` and, for a quoted first entry, removes its opening and closing quotes (pairs of
// quotes stay). Returns the index of the comma that ends the first entry, kLastRecipient or
// kRecipientSyntax.
int NextRecipientSeparator(QString& text);

struct RecipientParts {
    QString number;
    QString name; // equals number for a bare entry
};
RecipientParts SplitRecipientEntry(const QString& entry);

// "%s<%s>", enclosed in double quotes when the name holds "<", "," or ">"; quotes are removed from
// the name first.
QString FormatRecipientEntry(const QString& number, const QString& name);

struct Recipient {
    QString number;
    QString name;
    // "%s<%s>" as it travels to the phone and lands in RecipientText.
    QString Entry() const { return number + u'<' + name + u'>'; }
};

// Finds the name of a bare number (the contacts' FindByNumber); empty when no contact matches.
using NameLookup = std::function<QString(const QString& number)>;

struct RecipientList {
    QList<Recipient> recipients;
    QString error; // why the text cannot be used; empty when it can
    bool Ok() const { return error.isEmpty(); }
};

// Cuts the whole recipient text into recipients. Any fault (an unterminated quote, text after a
// closing quote, an empty entry between commas, an entry without a number, a number longer than
// kMaxRecipientNumberLength, a line break or other control character inside an entry, no entry at
// all) makes
// the whole text unusable, so that a caller queues all of it or nothing. A trailing comma is
// harmless.
RecipientList ParseRecipients(const QString& text, const NameLookup& lookup);

// The numbers joined by "," and the names joined by "," (bare numbers looked up), for a draft. A
// syntax error ends the walk with what was collected.
void ExpandRecipients(const QString& text, const NameLookup& lookup, QString& numbers, QString& names);

// The contact list's lookup.
NameLookup ContactNameLookup();

} // namespace tv
