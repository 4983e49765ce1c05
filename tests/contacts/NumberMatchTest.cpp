#include "core/NumberMatch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::NormaliseNumber;
using tv::NumbersMatch;

TEST(NormaliseNumber, KeepsPlusAndAsciiDigitsInOrder)
{
    const struct {
        QString in, out;
    } cases[] = {
        {u"+49 (151) 234-56"_s, u"+4915123456"_s},
        {u""_s, u""_s},
        {u"abc"_s, u""_s},
        {u"0151/234 56-78"_s, u"01512345678"_s},
        {u"1+2+3"_s, u"1+2+3"_s},
        // Digits of other scripts are not phone digits here.
        {u"\u0661\u0662\u0663 45"_s, u"45"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseNumber(c.in), c.out) << c.in.toStdString();
}

TEST(NumbersMatch, TableOfCases)
{
    const struct {
        QString a, b;
        bool match;
    } cases[] = {
        {u"+4915123456789"_s, u"015123456789"_s, true},
        {u"+49 151 23456789"_s, u"0151/23456789"_s, true},
        {u"+49 151 23456789"_s, u"15123456789"_s, true},
        {u"12345"_s, u"12345"_s, true},
        {u"12345"_s, u"12-345"_s, false}, // short: the texts as given must be identical
        {u"123456"_s, u"+123456"_s, false},
        {u""_s, u""_s, false},
        {u"abc"_s, u"abc"_s, true}, // identical, not empty: the rule holds even without digits
        {u"abc"_s, u"abd"_s, false},
        // Exactly 7 on both sides: the last 6 decide, the first digit never takes part.
        {u"1234567"_s, u"9234567"_s, true},
        {u"1234567"_s, u"1234568"_s, false},
        // 7 against 6: one side too short, whole texts differ.
        {u"1234567"_s, u"234567"_s, false},
        // Lengths differ: the shorter length minus one is compared.
        {u"0049151234567"_s, u"0151234567"_s, true},
        {u"0049151234567"_s, u"0151234568"_s, false},
        {u"+15551234567"_s, u"5551234567"_s, true},
        {u"+15551234567"_s, u"+15551234576"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumbersMatch(c.a, c.b), c.match) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(NumbersMatch(c.b, c.a), c.match) << "symmetric: " << c.b.toStdString();
    }
}

TEST(NumbersMatch, IndexKeyIsSharedByEveryMatchingPair)
{
    // The index relies on this: numbers of 7 or more that match agree in their key.
    const QString numbers[] = {u"+4915123456789"_s, u"015123456789"_s, u"9123456"_s, u"1123456"_s,
                               u"123456"_s,         u"+123456"_s,      u"1234567"_s};
    for (const QString& a : numbers)
        for (const QString& b : numbers) {
            const QString na = NormaliseNumber(a), nb = NormaliseNumber(b);
            if (tv::NormalisedNumbersMatch(na, nb)) {
                EXPECT_EQ(tv::NumberIndexKey(na), tv::NumberIndexKey(nb))
                    << a.toStdString() << " / " << b.toStdString();
            }
            EXPECT_EQ(tv::NormalisedNumbersMatch(na, nb), NumbersMatch(na, nb));
        }
}
