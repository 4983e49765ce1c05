#include "core/FindUnit.h"

#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

// The scan takes eight units at a time and the rest one by one: every place of the unit, every
// start and every length around those steps must give what QStringView::indexOf gives.
// (A negative start counts as 0.)
TEST(FindUnit, AgreesWithIndexOfAtEveryPlaceAndStart)
{
    for (qsizetype length = 0; length <= 26; ++length) {
        for (qsizetype place = -1; place < length; ++place) {
            QString text(length, u'a');
            if (place >= 0) text[place] = u'\t';
            if (length > 20) text[length - 1] = u'\t'; // a second one behind the first
            for (qsizetype from = 0; from <= length + 1; ++from)
                ASSERT_EQ(IndexOfUnit(text, u'\t', from), QStringView(text).indexOf(u'\t', from))
                    << "length " << length << " place " << place << " from " << from;
        }
    }
}

TEST(FindUnit, FindsUnitsAboveTheLatinRangeAndZero)
{
    const QString text = u"ab\u00e9\u4e2d"_s + QChar(0xD83D) + QChar(0xDE00) + u'z' + QChar(0) + u"tail"_s;
    EXPECT_EQ(IndexOfUnit(text, u'\u4e2d'), 3);
    EXPECT_EQ(IndexOfUnit(text, char16_t(0xDE00)), 5); // half of a pair, as indexOf sees it
    EXPECT_EQ(IndexOfUnit(text, u'\0'), 7);
    EXPECT_EQ(IndexOfUnit(text, u'\u00e8'), -1); // a neighbour of a present unit is not it
    const char16_t* begin = QStringView(text).utf16();
    EXPECT_EQ(FindUnit(begin, begin + text.size(), u'l'), begin + text.size() - 1);
    EXPECT_EQ(FindUnit(begin, begin + 3, u'z'), begin + 3); // not found: the end
    EXPECT_EQ(IndexOfUnit(text, u'a', -4), 0);
}
