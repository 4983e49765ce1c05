#pragma once
// The colours the call window, the notification window and its entries take in each look, and the
// header band they share. Colours are written as the look tables give them: 0x00BBGGRR.

#include <QColor>

class QPainter;
class QRect;
class QRectF;
class QString;

namespace tv {

struct AlertColours {
    QColor frame;     // window frame and separator lines
    QColor title;     // header text
    QColor entry;     // background of a notification entry
    QColor entryText; // text of a notification entry
    QColor bandTop;   // header band gradient
    QColor bandBottom;
};

QColor FromBgr(unsigned bgr);
AlertColours AlertColoursOf(int look);
// The header band: a gradient in the look's colours with `text` centred in 8-point bold.
void PaintAlertBand(QPainter& painter, const QRect& band, int look, const QString& text);

// The close / delete mark: a cross in `area`.
void PaintCloseMark(QPainter& painter, const QRect& area, const QColor& colour);

// A telephone handset in `area`, lying (answer) or turned down (hang up).
void PaintHandset(QPainter& painter, const QRectF& area, const QColor& colour, bool hangUp);

} // namespace tv
