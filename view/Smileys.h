#pragma once
// The smileys: the codes that the HTML pages turn into pictures, and the ten that the smiley
// picker of the chat input offers. Pictures lie in "<program folder>smiley/" as PNG (20 x 20, with
// an "@2x" copy of 40 x 40 for high-density screens).

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tv {

struct Smiley {
    QString code; // as typed, e.g. ":-)"
    QString file; // relative to the program folder, e.g. "smiley/smile.png"
};

// The codes replaced in pages, in the order they are applied (longer codes that share a start with
// a shorter one are listed where the order gives the intended picture).
const QList<Smiley>& SmileyTable();

// The picker's ten codes in their order. Three of them (";)", ":-(" and ":#") are not in
// SmileyTable(), so they stay text in the pages.
const QList<Smiley>& PickerSmileys();

// The full path of a smiley picture.
QString SmileyPicturePath(const Smiley& smiley);

// Colours of the picker for a visual look (ApplicationLook), as 0xRRGGBB.
struct PickerColours {
    unsigned frame; // frame, title and the line under it
    unsigned hover; // the cell under the mouse
};
PickerColours PickerColoursForLook(int applicationLook);

// The picker's geometry for a title of height `titleHeight` in the conversation font: a window of
// 136 x (T + 70), ten 20 x 20 cells in two rows of five, 26 pixels apart, the first at (6, T + 12).
QSize PickerWindowSize(int titleHeight);
QRect PickerCellRect(int index, int titleHeight);
// The cell under a point (each cell counts one pixel larger on every side), or -1.
int PickerCellAt(QPoint point, int titleHeight);

// The picker's window message with the chosen code (WM_USER+28).
inline constexpr int kSmileyChosenNotice = 0x400 + 28;

} // namespace tv
