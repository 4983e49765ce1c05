// The recipient syntax: separators, entries, the whole text, and what a faulty text yields.

#include "contacts/Recipients.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Name lookup handed to ParseRecipients and ExpandRecipients. Only 0151234567 has a name. Every
// other number gets an empty string, and the WholeTexts cases show such an entry then uses its
// number as its name, e.g. "0170999<0170999>".
QString anna(const QString& number)
{
    return number == u"0151234567"_s ? u"Anna Berg"_s : QString();
}

// Each case gives what NextRecipientSeparator returns and what it leaves in its argument. The
// return is the index of the comma that ends the first entry, kLastRecipient when no comma
// follows, or kRecipientSyntax for an unclosed quote or text after a closing quote. The call also
// trims the text and removes the enclosing quotes. Example: "\"0151<Berg, Anna>\",0170" becomes
// "0151<Berg, Anna>,0170", where the comma inside the name is skipped and the separator sits at
// 16.
TEST(ConnRecipients, NextSeparator)
{
    struct Case {
        QString text;
        int result;
        // Doubled quotes inside a quoted entry stay doubled here. Only the enclosing pair goes, so
        // "\"0151<say \"\"hi\"\", x>\",1" still has its separator after the '>', at 19.
        QString after; // the text as the call leaves it
    } cases[] = {
        {u""_s, kLastRecipient, u""_s},
        {u"  0151  "_s, kLastRecipient, u"0151"_s},
        {u"0151,0170"_s, 4, u"0151,0170"_s},
        {u" 0151<A>, 0170"_s, 7, u"0151<A>, 0170"_s},
        {u"\"0151<Berg, Anna>\",0170"_s, 16, u"0151<Berg, Anna>,0170"_s},
        {u"\"0151<Berg, Anna>\"   , 0170"_s, 19, u"0151<Berg, Anna>   , 0170"_s},
        {u"\"0151<Berg, Anna>\""_s, kLastRecipient, u"0151<Berg, Anna>"_s},
        {u"\"0151<say \"\"hi\"\", x>\",1"_s, 19, u"0151<say \"\"hi\"\", x>,1"_s},
        {u"\"0151<Anna>"_s, kRecipientSyntax, u"0151<Anna>"_s},
        {u"\"0151<Anna>\" x,0170"_s, kRecipientSyntax, u"0151<Anna> x,0170"_s},
    };
    // Each case works on its own copy, because the call rewrites the string it is given.
    for (const Case& c : cases) {
        QString text = c.text;
        EXPECT_EQ(NextRecipientSeparator(text), c.result) << c.text.toStdString();
        EXPECT_EQ(text, c.after) << c.text.toStdString();
    }
}

// SplitRecipientEntry trims the entry and drops enclosing quotes. The number is what comes before
// the first '<' only, so "0151<a<b>" keeps "a<b" as the name. A bare number also serves as its
// name, and "<Anna>" yields an empty number.
TEST(ConnRecipients, SplitAndFormat)
{
    struct Split {
        QString entry, number, name;
    } splits[] = {
        {u"0151234567<Anna Berg>"_s, u"0151234567"_s, u"Anna Berg"_s},
        {u" \"0151 < Berg, Anna >>\" "_s, u"0151"_s, u"Berg, Anna"_s},
        {u"0151"_s, u"0151"_s, u"0151"_s},
        {u"<Anna>"_s, u""_s, u"Anna"_s},
        {u"0151<a<b>"_s, u"0151"_s, u"a<b"_s},
    };
    for (const Split& s : splits) {
        const RecipientParts p = SplitRecipientEntry(s.entry);
        EXPECT_EQ(p.number, s.number) << s.entry.toStdString();
        EXPECT_EQ(p.name, s.name) << s.entry.toStdString();
    }
    // FormatRecipientEntry wraps the whole entry in quotes when the name holds a comma, a '>' or a
    // quote character. Quote characters of the name itself do not survive, as the "\"Q\" <x" case
    // shows.
    struct Format {
        QString number, name, entry;
    } formats[] = {
        {u"0151"_s, u"Anna"_s, u"0151<Anna>"_s},
        {u"0151"_s, u"Berg, Anna"_s, u"\"0151<Berg, Anna>\""_s},
        {u"0151"_s, u"a>b"_s, u"\"0151<a>b>\""_s},
        {u"0151"_s, u"\"Q\" <x"_s, u"\"0151<Q <x>\""_s},
    };
    for (const Format& f : formats)
        EXPECT_EQ(FormatRecipientEntry(f.number, f.name), f.entry) << f.name.toStdString();
    // A picked contact with a comma in its name comes back whole.
    const QString entry = FormatRecipientEntry(u"0151"_s, u"Berg, Anna"_s);
    // An empty lookup is passed, so the names come only from the text. The quoted entry must split
    // at the comma after its closing quote, not at the one inside "Berg, Anna".
    const RecipientList back = ParseRecipients(entry + u",0170"_s, {});
    ASSERT_TRUE(back.Ok());
    ASSERT_EQ(back.recipients.size(), 2);
    EXPECT_EQ(back.recipients[0].name, u"Berg, Anna"_s);
    EXPECT_EQ(back.recipients[1].number, u"0170"_s);
}

// A refused text yields no recipients at all, never a partial list. Refusal comes from an unclosed
// quote anywhere, an empty entry between commas, a blank text, an entry with no number, or a line
// break or control character inside an entry. A single trailing comma or trailing white space is
// still accepted.
TEST(ConnRecipients, WholeTexts)
{
    struct Case {
        QString text;
        QStringList entries; // empty: the text is refused
    } cases[] = {
        {u"0151234567<Anna>,0170999<Ben>"_s, {u"0151234567<Anna>"_s, u"0170999<Ben>"_s}},
        {u"0151234567"_s, {u"0151234567<Anna Berg>"_s}},
        {u"0170999"_s, {u"0170999<0170999>"_s}},
        {u" 0170 , 0171 ,0172 "_s, {u"0170<0170>"_s, u"0171<0171>"_s, u"0172<0172>"_s}},
        {u"0170,0171,"_s, {u"0170<0170>"_s, u"0171<0171>"_s}},
        {u"\"0151<Berg, Anna>\", 0170<Ben>"_s, {u"0151<Berg, Anna>"_s, u"0170<Ben>"_s}},
        {u"\"0151<say \"\"hi\"\">\""_s, {u"0151<say hi>"_s}},
        {u"\"0151<Anna>"_s, {}},
        {u"0170,\"0151<Anna>"_s, {}},
        {u"0170,\"0151<Anna>\" x,0171"_s, {}},
        {u"0170,,0171"_s, {}},
        {u",,,"_s, {}},
        {u""_s, {}},
        {u"   "_s, {}},
        {u"<Anna>"_s, {}},
        // The phone reads a line break as the end of a number: one entry must not become two.
        {u"0170\r\n0171"_s, {}},
        {u"0170\n0171<Ben>"_s, {}},
        {u"0170<Ben\rBox>"_s, {}},
        {u"0170<Ben\u0001>,0171"_s, {}},
        {u"0170,0171\n"_s, {u"0170<0170>"_s, u"0171<0171>"_s}}, // white space at the end, as before
    };
    for (const Case& c : cases) {
        // With the lookup, a bare "0151234567" becomes "0151234567<Anna Berg>", while numbers it
        // does not know are named by themselves.
        const RecipientList list = ParseRecipients(c.text, anna);
        QStringList entries;
        for (const Recipient& r : list.recipients)
            entries << r.Entry();
        EXPECT_EQ(entries, c.entries) << c.text.toStdString();
        EXPECT_EQ(list.Ok(), !c.entries.isEmpty()) << c.text.toStdString();
        // A refusal must always carry a reason in error.
        if (!list.Ok()) {
            EXPECT_FALSE(list.error.isEmpty());
        }
    }
}

TEST(ConnRecipients, AContactNameWithALineBreakTravelsOnOneLine)
{
    // The lookup returns a name holding a line break. Entry() must show it with a space, so the
    // phone does not read the break as the end of the number.
    const RecipientList list = ParseRecipients(u"0999"_s, [](const QString&) { return u"Line\nBreak"_s; });
    ASSERT_TRUE(list.Ok());
    EXPECT_EQ(list.recipients.value(0).Entry(), u"0999<Line Break>"_s);
}

TEST(ConnRecipients, ExpandKeepsWhatCameBeforeAnError)
{
    QString numbers, names;
    // The third entry's quote never closes. The two entries before it still reach the comma-joined
    // outputs, and the first takes its name from the lookup.
    ExpandRecipients(u"0151234567, 0170<Ben>, \"0171<Cy"_s, anna, numbers, names);
    EXPECT_EQ(numbers, u"0151234567,0170"_s);
    EXPECT_EQ(names, u"Anna Berg,Ben"_s);
}

} // namespace
