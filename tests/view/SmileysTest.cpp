// The smiley picker's data: its codes, geometry and colours.

#include "view/Smileys.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SmileyPicker, CodesInOrder)
{
    QStringList codes;
    for (const tv::Smiley& s : tv::PickerSmileys())
        codes << s.code;
    EXPECT_EQ(codes, (QStringList{u":-)"_s, u";)"_s, u":-("_s, u":P"_s, u":D"_s, u":'("_s, u":@"_s, u":|"_s,
                                  u"(H)"_s, u":#"_s}));
    // The table holds more entries than the ten the picker lists.
    EXPECT_EQ(tv::SmileyTable().size(), 18);
}

TEST(SmileyPicker, CellsAndHitTesting)
{
    const int t = 16;
    // With t = 16, cells are 20 pixels square and step by 26, five to a row. Cell 4 starts at x =
    // 6 + 4 × 26 = 110, and cell 5 starts the second row at y = 28 + 26 = 54.
    EXPECT_EQ(tv::PickerWindowSize(t), QSize(136, 86));
    EXPECT_EQ(tv::PickerCellRect(0, t), QRect(6, 28, 20, 20));
    EXPECT_EQ(tv::PickerCellRect(4, t), QRect(110, 28, 20, 20));
    EXPECT_EQ(tv::PickerCellRect(5, t), QRect(6, 54, 20, 20));
    struct Case {
        QPoint point;
        int cell;
    };
    // Hits reach one pixel past each cell edge. Cell 0 spans x 6 to 25, yet (5, 27) and (26, 48)
    // hit it while (4, 28) misses; (60, 50) lies between rows.
    const Case cases[] = {
        {{6, 28}, 0},  {{5, 27}, 0},   {{26, 48}, 0},   {{27, 28}, -1}, {{4, 28}, -1}, {{32, 30}, 1},
        {{31, 30}, 1}, {{129, 73}, 9}, {{131, 73}, -1}, {{60, 50}, -1}, {{60, 53}, 7}, {{0, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tv::PickerCellAt(c.point, t), c.cell) << c.point.x() << "," << c.point.y();
}

TEST(SmileyPicker, ColoursByLook)
{
    EXPECT_EQ(tv::PickerColoursForLook(3215).frame, 0x80A3D0u);
    EXPECT_EQ(tv::PickerColoursForLook(3216).hover, 0xAAAAAAu);
    EXPECT_EQ(tv::PickerColoursForLook(3217).frame, 0xACAFB7u);
    EXPECT_EQ(tv::PickerColoursForLook(3218).hover, 0x7B8296u);
    EXPECT_EQ(tv::PickerColoursForLook(3212).frame, 0x15428Cu);
}
