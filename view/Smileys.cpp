/*
 * Holds the smiley tables as function-local statics and derives the picker's layout from a cell
 * index alone. PickerCellAt walks PickerSmileys(), so that list's size sets the valid cell
 * indices, and SmileyPicturePath puts the program folder from paths() in front of a table entry's
 * relative file.
 */
#include "view/Smileys.h"

#include "platform/DataPaths.h"

using namespace Qt::StringLiterals;

namespace tv {

const QList<Smiley>& SmileyTable()
{
    // Built once, on the first call; initialising a function-local static is thread-safe, and the
    // returned reference stays valid for the program's life.
    static const QList<Smiley> table = {
        {u":)"_s, u"smiley/smile.png"_s},        {u":-)"_s, u"smiley/smile.png"_s},
        {u":o)"_s, u"smiley/smile.png"_s},       {u":]"_s, u"smiley/smile.png"_s},
        {u"=)"_s, u"smiley/smile.png"_s},        {u"=}"_s, u"smiley/smile.png"_s},
        {u":D"_s, u"smiley/teeth_smile.png"_s},  {u":d"_s, u"smiley/teeth_smile.png"_s},
        {u":P"_s, u"smiley/tounge_smile.png"_s}, {u":p"_s, u"smiley/tounge_smile.png"_s},
        {u":("_s, u"smiley/sad.png"_s},          {u"(Y)"_s, u"smiley/thumbs_up.png"_s},
        {u"(N)"_s, u"smiley/thumbs_down.png"_s}, {u":@"_s, u"smiley/mad.png"_s},
        {u"(H)"_s, u"smiley/cool.png"_s},        {u":|"_s, u"smiley/eek.png"_s},
        {u"%-("_s, u"smiley/confused.png"_s},    {u":'("_s, u"smiley/cry.png"_s},
    };
    return table;
}

const QList<Smiley>& PickerSmileys()
{
    static const QList<Smiley> picker = {
        {u":-)"_s, u"smiley/smile.png"_s},      {u";)"_s, u"smiley/wink.png"_s},
        {u":-("_s, u"smiley/sad.png"_s},        {u":P"_s, u"smiley/tounge_smile.png"_s},
        {u":D"_s, u"smiley/teeth_smile.png"_s}, {u":'("_s, u"smiley/cry.png"_s},
        {u":@"_s, u"smiley/mad.png"_s},         {u":|"_s, u"smiley/eek.png"_s},
        {u"(H)"_s, u"smiley/cool.png"_s},       {u":#"_s, u"smiley/sealed.png"_s},
    };
    return picker;
}

QString SmileyPicturePath(const Smiley& smiley)
{
    return paths().programFolder + smiley.file;
}

QSize PickerWindowSize(int titleHeight)
{
    return {136, titleHeight + 70};
}

QRect PickerCellRect(int index, int titleHeight)
{
    // Cells fill rows of five from the left, so index 7 is row 1, column 2.
    const int row = index / 5, column = index % 5;
    // Index 7 gives x = 6 + 52 = 58 and y = T + 12 + 26 = T + 38, a 20 x 20 rectangle.
    return {6 + 26 * column, titleHeight + 12 + 26 * row, 20, 20};
}

int PickerCellAt(QPoint point, int titleHeight)
{
    for (int i = 0; i < PickerSmileys().size(); ++i) {
        // Growing each cell by one pixel per side still leaves a 4-pixel gap between neighbours,
        // because cells are 26 apart and 20 wide, so at most one cell can match.
        if (PickerCellRect(i, titleHeight).adjusted(-1, -1, 1, 1).contains(point)) return i;
    }
    // Points in the gaps, on the title or outside the grid hit no cell.
    return -1;
}

PickerColours PickerColoursForLook(int applicationLook)
{
    switch (applicationLook) {
    case 3215:
        return {0x80A3D0, 0xC1D8F0}; // blue
    case 3216:
        return {0x4C535C, 0xAAAAAA}; // black
    case 3217:
        return {0xACAFB7, 0xCAD0D9}; // silver
    case 3218:
        return {0x7C7C94, 0x7B8296}; // aqua
    default:
        // Every other look value uses one colour for both the frame and the hover cell.
        return {0x15428C, 0x15428C};
    }
}

} // namespace tv
