/*
 * Turns a look number into the colours of the alert windows and paints the pieces those windows
 * share: the header band, the handset and the close cross. Colours are written as 0x00BBGGRR
 * values and converted by FromBgr. The band's gradient ends come from the ribbon look's panel
 * colours, except in the black and aqua looks. The painting functions restore the painter's state
 * before returning.
 */
#include "ui/notify/AlertLook.h"

#include "ui/ribbon/Looks.h"

#include <QLinearGradient>
#include <QPainter>

namespace tv {

QColor FromBgr(unsigned bgr)
{
    // The low byte is red and the third byte is blue; 0x123456, for example, gives red 0x56, green
    // 0x34 and blue 0x12.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

AlertColours AlertColoursOf(int look)
{
    AlertColours c;
    switch (look) {
    case kLookBlack:
        // The four values fill frame, title, entry and entryText in their declared order; the band
        // colours are set below for every look.
        c = {FromBgr(0x5C534C), FromBgr(0xE6E6E6), FromBgr(0x2D3533), FromBgr(0xD2D2D2)};
        break;
    case kLookSilver:
        c = {FromBgr(0xB7AFAC), FromBgr(0x62736C), FromBgr(0xD9D0CA), FromBgr(0x62736C)};
        break;
    case kLookAqua:
        c = {FromBgr(0x947C7C), FromBgr(0xFAFAFA), FromBgr(0x96827B), FromBgr(0xFAFAFA)};
        break;
    default: // blue, and any look we do not know
        c = {FromBgr(0xD0A380), FromBgr(0x8C4215), FromBgr(0xF0D8C1), FromBgr(0x8C4215)};
        break;
    }
    const LookColours look2 = ColoursOf(look);
    c.bandTop = look == kLookBlack ? QColor(220, 220, 220) : look2.panelTop;
    c.bandBottom = look == kLookBlack ? QColor(43, 43, 43) : look2.panelBottom;
    // The aqua look's panels are pale, and its title is white: the band takes the frame's slate
    // instead, or "Call Manager" and "Notifications" could not be read.
    if (look == kLookAqua) {
        c.bandTop = c.frame.lighter(125);
        c.bandBottom = c.frame.darker(110);
    }
    return c;
}

void PaintAlertBand(QPainter& painter, const QRect& band, int look, const QString& text)
{
    const AlertColours c = AlertColoursOf(look);
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, c.bandTop);
    gradient.setColorAt(1, c.bandBottom);
    painter.fillRect(band, gradient);
    QFont font = painter.font();
    font.setPointSize(8);
    font.setWeight(QFont::Bold);
    painter.save();
    painter.setFont(font);
    painter.setPen(c.title);
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void PaintHandset(QPainter& painter, const QRectF& area, const QColor& colour, bool hangUp)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.center());
    // s is half the shorter side, so the drawing fits a centred square; a 40 x 20 area gives s =
    // 10.
    const qreal s = std::min(area.width(), area.height()) / 2.0;
    // The two angles are 180 degrees apart, so the hang-up handset is the answer one turned upside
    // down.
    painter.rotate(hangUp ? 135 : -45);
    // The handle: a thick bow; ear and mouth pieces: rounded blocks across its ends.
    QPen handle(colour, s * 0.32, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(handle);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: starting at 90 and spanning 180 draws the
    // left half of the ellipse, whose ends at y = ±0.75 s are where the two blocks sit.
    painter.drawArc(QRectF(-s * 0.55, -s * 0.75, s * 1.1, s * 1.5), 90 * 16, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(-s * 0.25, -s * 0.95, s * 0.6, s * 0.42), s * 0.14, s * 0.14);
    painter.drawRoundedRect(QRectF(-s * 0.25, s * 0.53, s * 0.6, s * 0.42), s * 0.14, s * 0.14);
    painter.restore();
}

void PaintCloseMark(QPainter& p, const QRect& r, const QColor& ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    // QRect::right() and bottom() lie one pixel inside the width and height, so insets of 4 and 3
    // leave the cross 4 pixels from each outer edge.
    p.drawLine(r.topLeft() + QPoint(4, 4), r.bottomRight() - QPoint(3, 3));
    p.drawLine(QPoint(r.right() - 3, r.top() + 4), QPoint(r.left() + 4, r.bottom() - 3));
    p.restore();
}

} // namespace tv
