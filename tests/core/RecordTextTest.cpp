/*
 * Tests the record text helpers and the message limits. RecordSafeText replaces each UTF-16 unit
 * that a record cannot hold with U+FFFD, one for one, and IsRecordSafeText must report whether
 * that changes anything. LogExcerpt shortens long text and appends a count of the characters it
 * left out. The limit checks accept a text exactly at the maximum and refuse one unit more.
 */
#include "core/MessageLimits.h"
#include "core/RecordText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using tv::RecordSafeText;

struct TextCase {
    const char* what;
    QString in;
    QString out;
};

// Builds the string unit by unit, so that lone surrogates and U+FFFE can be placed where a string
// literal cannot hold them.
QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units) text.append(QChar(unit));
    return text;
}

TEST(RecordText, UnitsARecordCannotHoldBecomeTheReplacementCharacter)
{
    const QString r = Units({0xFFFD});
    const TextCase cases[] = {
        {"plain", u"Hello"_s, u"Hello"_s},
        {"tab, line feed, carriage return stay", u"a\tb\nc\rd"_s, u"a\tb\nc\rd"_s},
        {"NUL", u"nul"_s + QChar(0) + u"x"_s, u"nul"_s + r + u"x"_s},
        {"other C0 controls", Units({0x01, u'a', 0x1B, 0x1F}), r + u"a"_s + r + r},
        {"DEL and C1 stay (a record holds them)", Units({0x7F, 0x85}), Units({0x7F, 0x85})},
        {"surrogate pair stays", Units({0xD83D, 0xDE00}), Units({0xD83D, 0xDE00})},
        {"lone high surrogate", Units({u'a', 0xD83D}), u"a"_s + r},
        {"lone high before a letter", Units({0xD83D, u'b'}), r + u"b"_s},
        {"lone low surrogate", Units({0xDE00, u'c'}), r + u"c"_s},
        {"U+FFFE and U+FFFF", Units({0xFFFE, 0xFFFF}), r + r},
        {"U+FFFD stays", r, r},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(RecordSafeText(c.in), c.out) << c.what;
        // The check must agree with the replacement: it is true exactly for the cases whose output
        // equals their input.
        EXPECT_EQ(tv::IsRecordSafeText(c.in), c.in == c.out) << c.what;
    }
}

TEST(RecordText, LogExcerptCutsLongTextsAndSaysHowMuchIsLeftOut)
{
    EXPECT_EQ(tv::LogExcerpt(u"short"), u"short"_s);
    const QString huge(10'000'000, u'x');
    const QString excerpt = tv::LogExcerpt(huge, 100);
    EXPECT_LT(excerpt.size(), 150);
    // 10,000,000 − 100 = 9,999,900: the count covers everything after the first 100 characters
    // kept.
    EXPECT_TRUE(excerpt.endsWith(u"(9999900 more characters)"_s)) << excerpt.toStdString();
}

TEST(MessageLimits, AcceptsAtTheLimitAndRefusesBeyond)
{
    EXPECT_TRUE(tv::SmsTextFits(QString(tv::kMaxSmsTextLength, u'a')));
    EXPECT_FALSE(tv::SmsTextFits(QString(tv::kMaxSmsTextLength + 1, u'a')));
    EXPECT_TRUE(tv::RecipientNumberFits(QString(tv::kMaxRecipientNumberLength, u'1')));
    EXPECT_FALSE(tv::RecipientNumberFits(QString(5'000'000, u'1')));
}

} // namespace
