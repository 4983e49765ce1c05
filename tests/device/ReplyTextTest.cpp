// Reply texts and the small formats inside them, case by case.
#include "device/ReplyText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

TEST(ReplyText, SuccessIsExactlyOkFirst)
{
    // Success is a case-sensitive "OK" at the very start; what follows does not matter.
    const struct {
        QString reply;
        bool success;
    } cases[] = {
        {u"OK"_s, true},  {u"OKAY"_s, true}, {u"OK\tx"_s, true}, {u"ok"_s, false},
        {u"Ok"_s, false}, {u" OK"_s, false}, {u"O"_s, false},    {u""_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSuccessReply(c.reply), c.success) << c.reply.toStdString();
}

TEST(ReplyText, FieldOf)
{
    // Fields are split at single tabs and counted from 0. Two tabs in a row give an empty field,
    // and an index past the last field or below zero gives an empty string.
    const QString r = u"OK\tone\t\tthree"_s;
    const struct {
        int n;
        QString field;
    } cases[] = {{0, u"OK"_s}, {1, u"one"_s}, {2, u""_s}, {3, u"three"_s}, {4, u""_s}, {-1, u""_s}};
    for (const auto& c : cases)
        EXPECT_EQ(FieldOf(r, c.n), c.field) << c.n;
    EXPECT_EQ(FieldOf(u"no tabs"_s, 0), u"no tabs"_s);
    EXPECT_EQ(FieldOf(u"no tabs"_s, 1), u""_s);
    // A trailing tab yields an empty second field.
    EXPECT_EQ(FieldOf(u"a\t"_s, 1), u""_s);
}

TEST(ReplyText, ErrorRules)
{
    // (A) after the first tab, (C) from the fifth character on.
    EXPECT_EQ(ErrorText(u"ERR\tdisk full\tmore"_s), u"disk full\tmore"_s);
    // Without a tab, ErrorText has nothing to return.
    EXPECT_EQ(ErrorText(u"ERROR"_s), u""_s);
    // ErrorTextFromFifth skips four characters whatever they are: "FAILno space" loses "FAIL", and
    // a text of four or fewer characters gives an empty string.
    EXPECT_EQ(ErrorTextFromFifth(u"ERR\tdisk full"_s), u"disk full"_s);
    EXPECT_EQ(ErrorTextFromFifth(u"FAILno space"_s), u"no space"_s);
    EXPECT_EQ(ErrorTextFromFifth(u"ERR"_s), u""_s);
    EXPECT_EQ(ErrorTextFromFifth(u"ERRX"_s), u""_s);
}

TEST(ReplyText, BatchRecordsKeepOrderAndEmptyRecords)
{
    // The separator is a tab followed by "@$@$@". Records keep their order, and a reply without a
    // separator is one record.
    EXPECT_EQ(SplitBatchRecords(u"OK\ta\t@$@$@OK\tb\t@$@$@OK"_s),
              (QStringList{u"OK\ta"_s, u"OK\tb"_s, u"OK"_s}));
    EXPECT_EQ(SplitBatchRecords(u"OK\ta"_s), QStringList{u"OK\ta"_s});
    // The separator needs its tab: "@$@$@" alone is text.
    EXPECT_EQ(SplitBatchRecords(u"OK\t@$@$@x"_s), (QStringList{u"OK"_s, u"x"_s}));
    // Without a tab in front, "@$@$@" stays part of the record.
    EXPECT_EQ(SplitBatchRecords(u"OK @$@$@x"_s), QStringList{u"OK @$@$@x"_s});
}

TEST(ReplyText, BatchSeparatorFoundWhereverDollarsAre)
{
    // Texts with dollars, separators at both ends, cut short, or following a near miss.
    const QString texts[] = {
        u"\t@$@$@"_s,       u"\t@$@$@OK\t@$@$@"_s, u"$$$\t@$@$@x"_s, u"\t@$\t@$@$@y"_s,
        u"OK\t@$@$"_s,      u"OK\t@$@$@"_s,        u"@$@$@\t@$@"_s,  u"price 3$\t@$@$@\t@$@$@"_s,
        u"\t$\t@$$@$@"_s,  u""_s,                  u"$"_s,
    };
    // QStringView::indexOf is the reference: every start, up to one past the end, must give the
    // same index or -1.
    for (const QString& text : texts)
        for (qsizetype from = 0; from <= text.size() + 1; ++from)
            EXPECT_EQ(FindBatchSeparator(text, from), QStringView(text).indexOf(kBatchSeparator, from))
                << text.toStdString() << " from " << from;
}

TEST(ReplyText, DecimalValueReadsLikeTheOldParser)
{
    // Leading spaces and one sign are accepted, and digits are read up to the first non-digit. No
    // digit gives 0, and values beyond int are clamped to its limits. "- 3" is 0 because a space
    // may not follow the sign.
    const struct {
        QString text;
        int value;
    } cases[] = {
        {u"42"_s, 42},
        {u"  42"_s, 42},
        {u"+7"_s, 7},
        {u"-15x"_s, -15},
        {u"12ab3"_s, 12},
        {u""_s, 0},
        {u"abc"_s, 0},
        {u"- 3"_s, 0},
        {u"007"_s, 7},
        {u"99999999999"_s, 2147483647},
        {u"-99999999999"_s, -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimalValue(c.text), c.value) << c.text.toStdString();
}

TEST(ReplyText, WireDates)
{
    // Fourteen digits are read as year, month, day, hour, minute and second.
    const WireDate d = WireDate::Parse(u"20240229235958"_s);
    EXPECT_EQ(d, (WireDate{2024, 2, 29, 23, 59, 58}));
    EXPECT_TRUE(d.IsValid());
    EXPECT_EQ(d.ToDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(d.ToText(), u"20240229235958"_s);
    EXPECT_EQ(WireDate::FromDateTime(QDateTime(QDate(2009, 7, 3), QTime(4, 5, 6))).ToText(),
              u"20090703040506"_s);
    // Unknown parts travel as -1 in their field.
    EXPECT_EQ(WireDate{}.ToText(), u"-001-1-1-1-1-1"_s);
    // Each -1 is padded to its field's width, the year as "-001" and the others as "-1", so the
    // text stays 14 characters long.
    EXPECT_EQ((WireDate{2024, 5, -1, 10, 0, 0}).ToText(), u"202405-1100000"_s);

    // February 30, month 13, and hour 24 with minute 60 fail; a ten-digit text with only the date
    // and hour passes.
    const struct {
        QString text;
        bool valid;
    } validity[] = {{u"20230230120000"_s, false}, {u"20231301000000"_s, false},
                    {u"2023010112"_s, true},      {u""_s, false},
                    {u"garbage-------"_s, false}, {u"20230101246000"_s, false}};
    for (const auto& c : validity)
        EXPECT_EQ(WireDate::Parse(c.text).IsValid(), c.valid) << c.text.toStdString();
}

TEST(ReplyText, KindSuffix)
{
    // A bracketed kind letter is cut from the end of a number together with anything behind it.
    const struct {
        QString number;
        QString cut;
        QChar kind;
    } cases[] = {
        {u"0151234[M]"_s, u"0151234"_s, u'M'},
        {u"[M]0151234"_s, u"[M]0151234"_s, QChar()}, // a "[" in front belongs to the number
        {u"0151234["_s, u"0151234"_s, QChar()},      // a lone "[" at the end: no letter
        {u"+49 30 1234[W]x"_s, u"+49 30 1234"_s, u'W'},
        {u"0151234"_s, u"0151234"_s, QChar()},
        {u""_s, u""_s, QChar()},
    };
    for (const auto& c : cases) {
        const KindSplit s = SplitKindSuffix(c.number);
        EXPECT_EQ(s.number, c.cut) << c.number.toStdString();
        EXPECT_EQ(s.kind, c.kind) << c.number.toStdString();
    }
}

TEST(ReplyText, MessageAndContactRecords)
{
    // The fields after "OK" are entry id, numbers separated by CR, body, a 14-digit date and the
    // read flag.
    const MessageFields m = ParseMessageReply(u"OK\tE1\t+491\r+492\tHi 😀\t20240102030405\t1"_s);
    EXPECT_EQ(m.entryId, u"E1"_s);
    EXPECT_EQ(m.numbers, u"+491\r+492"_s);
    EXPECT_EQ(m.body, u"Hi 😀"_s);
    EXPECT_TRUE(m.dateValid);
    EXPECT_EQ(m.date, (WireDate{2024, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.readFlag, 1);
    // The read flag stops at the first non-digit.
    EXPECT_EQ(ParseMessageReply(u"OK\tE1\tn\tb\t20240102030405\t12x\textra"_s).readFlag, 12);
    // A date that makes none keeps its text for the problem report.
    const MessageFields badDate = ParseMessageReply(u"OK\tE1\tn\tb\t2024-01-02\t1"_s);
    EXPECT_FALSE(badDate.dateValid);
    EXPECT_EQ(badDate.dateText, u"2024-01-02"_s);
    // A bare "OK" gives empty fields and no valid date.
    const MessageFields end = ParseMessageReply(u"OK"_s);
    EXPECT_TRUE(end.entryId.isEmpty());
    EXPECT_FALSE(end.dateValid);

    // The fields after "OK" are name, number with its kind suffix split off, picture path, company
    // and category.
    const ContactFields c = ParseContactReply(u"OK\tAnna Müller\t0151234[H]\t/p/1.jpg\tACME\tFriends"_s);
    EXPECT_EQ(c.name, u"Anna Müller"_s);
    EXPECT_EQ(c.number, u"0151234"_s);
    EXPECT_EQ(c.kind, u'H');
    EXPECT_EQ(c.picture, u"/p/1.jpg"_s);
    EXPECT_EQ(c.company, u"ACME"_s);
    EXPECT_EQ(c.category, u"Friends"_s);
}

// What a record cannot hold never leaves the parser, in any text field: each such unit becomes
// U+FFFD, and tab, line feed and carriage return (numbers are CR-separated) stay.
TEST(ReplyText, RecordsComeOutRecordSafe)
{
    const QString lone = QString(QChar(char16_t(0xD800))), low = QString(QChar(char16_t(0xDC00)));
    const QString r = QString(QChar(char16_t(0xFFFD)));
    // NUL, lone surrogates of either half, U+FFFF, U+FFFE and the controls \001 and \033 become
    // U+FFFD. DEL (\177), a whole surrogate pair, CR and LF are kept.
    struct Case {
        QString in, out;
    } cases[] = {
        {u"nul\0x"_s, u"nul"_s + r + u"x"_s},
        {u"a"_s + lone + u"b"_s, u"a"_s + r + u"b"_s},
        {low + u"b"_s, r + u"b"_s},
        {u"\U0001F600"_s, u"\U0001F600"_s}, // a whole pair stays
        {u"x\uFFFF\uFFFE"_s, u"x"_s + r + r},
        {u"\001\033\177"_s, r + r + u"\177"_s},
        {u"line\r\nnext"_s, u"line\r\nnext"_s},
    };
    for (const Case& c : cases) {
        // The same text goes into every field of a message and of a contact, so each field must
        // come out cleaned the same way.
        const MessageFields m = ParseMessageReply(u"OK\t"_s + c.in + u"\t"_s + c.in + u"\t"_s + c.in +
                                                  u"\t"_s + c.in + u"\t1"_s);
        EXPECT_EQ(m.entryId, c.out);
        EXPECT_EQ(m.numbers, c.out);
        EXPECT_EQ(m.body, c.out);
        EXPECT_EQ(m.dateText, c.out);
        const ContactFields k = ParseContactReply(u"OK\t"_s + c.in + u"\t"_s + c.in + u"\t"_s + c.in +
                                                  u"\t"_s + c.in + u"\t"_s + c.in);
        EXPECT_EQ(k.name, c.out);
        EXPECT_EQ(k.number, c.out);
        EXPECT_EQ(k.picture, c.out);
        EXPECT_EQ(k.company, c.out);
        EXPECT_EQ(k.category, c.out);
    }
}

TEST(ReplyText, WireFieldKeepsFieldsApart)
{
    // Tabs become spaces so one value cannot split into several fields; CR and LF pass through.
    EXPECT_EQ(WireField(u"a\tb\t"_s), u"a b "_s);
    EXPECT_EQ(WireField(u"line\r\nbreak"_s), u"line\r\nbreak"_s);
}
