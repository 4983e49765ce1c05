/*
 * Draws every ribbon picture as vector shapes on a 32-by-32 design grid and turns it into a QIcon.
 * ribbonIcon renders the chosen picture at 16, 32 and 64 pixels and scales the painter each time,
 * so draw and its helpers (page, arrow, envelope, circleArrows) can use the same fixed 32-unit
 * coordinates at every size. The helpers leave their own pen and brush on the painter, so a case
 * that draws more after calling one sets its pen and brush again, as New does after envelope.
 * Pictures that look the same, such as Delete and EmptyWastebasket, share one case by falling
 * through.
 */
#include "ui/ribbon/RibbonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tv {
namespace {

const QColor kBlue(0x2b, 0x6c, 0xd0);
const QColor kGreen(0x23, 0x9a, 0x4c);
const QColor kRed(0xd2, 0x3c, 0x3c);
const QColor kGrey(0x5d, 0x66, 0x73);
const QColor kAmber(0xe0, 0x9a, 0x1e);

void page(QPainter& p, QRectF r)
{
    p.setPen(QPen(kGrey, 1.2));
    p.setBrush(Qt::white);
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(0xb4, 0xbc, 0xc8), 1.2));
    for (qreal y = r.top() + 9; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

// Draws a filled, curved arrow in fixed grid coordinates, ignoring any rectangle. The
// left-pointing path is the right-pointing one mirrored about x 16 (6 becomes 26, 19 becomes 13,
// the tip 28 becomes 4). The outline is the fill colour darkened.
void arrow(QPainter& p, bool right, QColor c)
{
    QPainterPath a;
    if (right) {
        a.moveTo(6, 22);
        a.cubicTo(6, 14, 12, 12, 19, 12);
        a.lineTo(19, 7);
        a.lineTo(28, 15);
        a.lineTo(19, 23);
        a.lineTo(19, 18);
        a.cubicTo(13, 18, 9, 19, 6, 22);
    } else {
        a.moveTo(26, 22);
        a.cubicTo(26, 14, 20, 12, 13, 12);
        a.lineTo(13, 7);
        a.lineTo(4, 15);
        a.lineTo(13, 23);
        a.lineTo(13, 18);
        a.cubicTo(19, 18, 23, 19, 26, 22);
    }
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    p.drawPath(a);
}

// The two flap lines run from 1 unit inside each top corner to 2 units below the centre, so they
// meet inside the body rather than at its edge.
void envelope(QPainter& p, QRectF r)
{
    p.setPen(QPen(kGrey, 1.2));
    p.setBrush(QColor(0xfd, 0xf6, 0xe3));
    p.drawRoundedRect(r, 2, 2);
    p.drawLine(r.topLeft() + QPointF(1, 1), r.center() + QPointF(0, 2));
    p.drawLine(r.topRight() + QPointF(-1, 1), r.center() + QPointF(0, 2));
}

// Two 130-degree arcs of one circle start at 30 and 210 degrees. This leaves two 50-degree gaps
// (160 to 210 and 340 to 390), and the triangular heads are drawn in those gaps.
void circleArrows(QPainter& p, QColor c)
{
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF r(6, 6, 20, 20);
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock,
    // hence the factor 16.
    p.drawArc(r, 30 * 16, 130 * 16);
    p.drawArc(r, 210 * 16, 130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF head1({QPointF(23, 4), QPointF(29, 11), QPointF(21, 12)});
    QPolygonF head2({QPointF(9, 28), QPointF(3, 21), QPointF(11, 20)});
    p.drawPolygon(head1);
    p.drawPolygon(head2);
}

// Paints one picture in 32-unit coordinates; the caller has already scaled the painter to the
// pixmap size.
void draw(QPainter& p, RibbonPicture which)
{
    switch (which) {
    // An envelope with an amber badge in its top-right corner, carrying a white plus made of two
    // 6-unit strokes.
    case RibbonPicture::New:
        envelope(p, QRectF(3, 9, 22, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(25, 8), 6, 6);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(25, 5), QPointF(25, 11));
        p.drawLine(QPointF(22, 8), QPointF(28, 8));
        break;
    case RibbonPicture::Reply:
        envelope(p, QRectF(10, 14, 20, 14));
        arrow(p, false, kBlue);
        break;
    case RibbonPicture::Forward:
        envelope(p, QRectF(2, 14, 20, 14));
        arrow(p, true, kGreen);
        break;
    // A bin with a lid and a handle, crossed in red.
    case RibbonPicture::Delete:
    case RibbonPicture::EmptyWastebasket:
        p.setPen(QPen(kGrey, 1.4));
        p.setBrush(QColor(0xe8, 0xec, 0xf1));
        p.drawRoundedRect(QRectF(8, 9, 16, 19), 2, 2);
        p.drawRoundedRect(QRectF(5, 5.5, 22, 3.5), 1.5, 1.5);
        p.drawRect(QRectF(13, 3, 6, 2.5));
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 14), QPointF(19.5, 23));
        p.drawLine(QPointF(19.5, 14), QPointF(12.5, 23));
        break;
    case RibbonPicture::Paste:
        p.setPen(QPen(QColor(0x8a, 0x62, 0x2c), 1.2));
        p.setBrush(QColor(0xc8, 0x93, 0x4f));
        p.drawRoundedRect(QRectF(4, 5, 18, 23), 2, 2);
        p.setBrush(QColor(0xd9, 0xdd, 0xe3));
        p.drawRoundedRect(QRectF(9, 3, 8, 5), 1.5, 1.5);
        page(p, QRectF(13, 11, 15, 18));
        break;
    case RibbonPicture::Cut:
        p.setPen(QPen(kGrey, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 4), QPointF(20, 20));
        p.drawLine(QPointF(22, 4), QPointF(12, 20));
        p.setPen(QPen(kRed, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 24), 4, 4);
        p.drawEllipse(QPointF(22, 24), 4, 4);
        break;
    case RibbonPicture::Copy:
        page(p, QRectF(4, 3, 16, 20));
        page(p, QRectF(12, 9, 16, 20));
        break;
    // The braces give the local path its own scope, so the later case labels do not jump past its
    // initialisation.
    case RibbonPicture::Call: {
        QPainterPath h;
        h.moveTo(8, 4);
        h.cubicTo(4, 6, 3, 11, 7, 18);
        h.cubicTo(11, 25, 17, 29, 23, 28);
        h.lineTo(27, 23);
        h.lineTo(21, 18);
        h.lineTo(18, 21);
        h.cubicTo(15, 19, 13, 16, 11, 13);
        h.lineTo(14, 10);
        h.lineTo(10, 3);
        h.closeSubpath();
        p.setPen(QPen(kGreen.darker(130), 1));
        p.setBrush(kGreen);
        p.drawPath(h);
        break;
    }
    case RibbonPicture::Search:
        p.setPen(QPen(kGrey, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        p.setPen(QPen(kBlue, 2.5));
        p.setBrush(QColor(0xe3, 0xef, 0xff));
        p.drawEllipse(QPointF(13, 13), 8.5, 8.5);
        break;
    case RibbonPicture::AutoReplyOff:
    // Both states share the same clock face and hands; only the colours change, and the on state
    // adds a green dot at the lower right.
    case RibbonPicture::AutoReplyOn: {
        const bool on = which == RibbonPicture::AutoReplyOn;
        p.setPen(QPen(on ? kGreen.darker(120) : kGrey, 1.5));
        p.setBrush(on ? QColor(0xe4, 0xf6, 0xe9) : QColor(0xf1, 0xf3, 0xf6));
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setPen(QPen(on ? kGreen.darker(120) : kGrey, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(16, 8));
        p.drawLine(QPointF(16, 16), QPointF(22, 19));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawEllipse(QPointF(25, 25), 5, 5);
        }
        break;
    }
    case RibbonPicture::Sync:
        circleArrows(p, kBlue);
        break;
    // The running state uses the same arrows in amber and adds a red stop square in the middle.
    case RibbonPicture::SyncRunning:
        circleArrows(p, kAmber);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(12, 12, 8, 8), 1.5, 1.5);
        break;
    case RibbonPicture::Groups:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue.lighter(140));
        p.drawEllipse(QPointF(21, 10), 5, 5);
        p.drawRoundedRect(QRectF(13, 16, 16, 12), 6, 6);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12, 11), 5.5, 5.5);
        p.drawRoundedRect(QRectF(3, 18, 18, 12), 6, 6);
        break;
    case RibbonPicture::Rules:
        page(p, QRectF(5, 3, 20, 26));
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(15, 22), QPointF(19, 26), QPointF(29, 14)}));
        break;
    // Each of the eight teeth is a 5-by-6 rectangle 8 to 14 units above the origin, rotated about
    // the origin and then moved to the centre (16, 16). The 10-unit disc overlaps each tooth's
    // inner 2 units, so teeth and disc join into one gear.
    case RibbonPicture::Settings: {
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            // i times pi/4 gives 0, 45, ..., 315 degrees, one tooth every eighth of a turn.
            const qreal a = i * M_PI / 4;
            QRectF tooth(-2.5, -14, 5, 6);
            QTransform t;
            t.translate(16, 16);
            t.rotateRadians(a);
            gear.addPolygon(t.map(QPolygonF(tooth)));
        }
        gear.addEllipse(QPointF(16, 16), 10, 10);
        // The path's default odd-even fill would leave holes where the teeth overlap the disc;
        // simplified() merges the subpaths into one outline first.
        p.drawPath(gear.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 4, 4);
        break;
    }
    case RibbonPicture::About:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1.5, 1.5);
        break;
    case RibbonPicture::Print:
        p.setPen(QPen(kGrey, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 9));
        p.setBrush(QColor(0x8d, 0x96, 0xa3));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 19, 14, 10));
        break;
    case RibbonPicture::Style: {
        p.setPen(QPen(kGrey, 1.2));
        p.setBrush(QColor(0xf3, 0xe6, 0xcf));
        p.drawEllipse(QRectF(3, 5, 26, 22));
        // The colours and positions are paired by index, four of each, matching the loop bound
        // below.
        const QColor dots[] = {kRed, kBlue, kGreen, kAmber};
        const QPointF at[] = {QPointF(10, 12), QPointF(17, 10), QPointF(23, 14), QPointF(10, 20)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(dots[i]);
            p.drawEllipse(at[i], 2.6, 2.6);
        }
        break;
    }
    // Export puts the same right arrow that Forward uses over a page.
    case RibbonPicture::Export:
        page(p, QRectF(4, 3, 18, 24));
        arrow(p, true, kGreen);
        break;
    }
}

} // namespace

// Each pixmap is drawn with a scale of size/32, so 16 pixels gives 0.5 and 64 gives 2. QIcon then
// picks the stored pixmap that suits the requested size.
QIcon ribbonIcon(RibbonPicture which)
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        // A new QPixmap has undefined contents, so it is cleared to transparent before painting.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        draw(p, which);
        // The painter is still active on the pixmap, so it is ended before the pixmap is handed to
        // the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace tv
