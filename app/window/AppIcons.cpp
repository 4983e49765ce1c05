/*
 * Each icon is drawn with QPainter at seven sizes, from 16 to 256 pixels, and all seven are
 * bundled in one QIcon. Every size is drawn on a 32-unit grid scaled by size/32, so the shapes
 * match at each size.
 */
#include "app/window/AppIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace tv {
namespace {

// A speech bubble in the program's blue; the state shows as a badge at the lower right.
QPixmap draw(AppIcon which, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, at 16 pixels the scale is 0.5, so the 28-by-20 bubble covers 14 by 10 pixels.
    const qreal s = size / 32.0;
    p.scale(s, s);

    // The not-connected state is shown by a grey bubble, not by a badge.
    const bool offline = which == AppIcon::NotConnected;
    QLinearGradient fill(0, 2, 0, 26);
    fill.setColorAt(0, offline ? QColor(0xB0, 0xB6, 0xBE) : QColor(0x3D, 0x8B, 0xF2));
    fill.setColorAt(1, offline ? QColor(0x80, 0x87, 0x90) : QColor(0x1E, 0x5F, 0xC8));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 3, 28, 20), 6, 6);
    QPainterPath tail;
    tail.moveTo(8, 21);
    tail.lineTo(6, 29);
    tail.lineTo(15, 22);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(bubble.united(tail));

    // Three dots: a message being written.
    p.setBrush(QColor(255, 255, 255, 235));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(10 + 6 * i, 13), 2.2, 2.2);

    QColor badge;
    switch (which) {
    case AppIcon::NewMessage:
        badge = QColor(0xF2, 0x8C, 0x28);
        break;
    case AppIcon::ConnectedAway:
        badge = QColor(0x2E, 0xB8, 0x5C);
        break;
    default:
        break;
    }
    // Program and NotConnected leave the colour invalid and get no badge. The white disc, 1.5
    // units wider than the coloured one, outlines it.
    if (badge.isValid()) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(25, 25), 7, 7);
        p.setBrush(badge);
        p.drawEllipse(QPointF(25, 25), 5.5, 5.5);
    }
    return pm;
}

} // namespace

QIcon appIcon(AppIcon which)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(draw(which, size));
    return icon;
}

} // namespace tv
