/*
 * Shows a preview of a background picture. SetTheme loads the picture into m_picture and asks for
 * a repaint. paintEvent then tiles the picture, or fills with the palette's Base colour when there
 * is none. Over it, paintEvent draws a translucent rounded card that holds a bold From row, a bold
 * Date row, a thin separator and a wrapped body line.
 */
#include "ui/dialogs/ThemePreview.h"

#include "app/Language.h"
#include "ui/dialogs/DialogServices.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace tv {

ThemePreview::ThemePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"themePreview"_s);
    setMinimumSize(260, 180);
}

void ThemePreview::SetTheme(const QString& path)
{
    m_path = path;
    // An empty path gives a null image without trying to read a file, and a file that cannot be
    // read also gives a null image, so HasPicture and paintEvent treat both cases as no picture.
    m_picture = path.isEmpty() ? QImage() : QImage(path);
    update();
}

void ThemePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    if (m_picture.isNull())
        p.fillRect(area, palette().color(QPalette::Base));
    else
        p.drawTiledPixmap(area, QPixmap::fromImage(m_picture)); // the message view tiles it too
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // The -1 on right and bottom keeps the one-pixel frame inside the widget; without it those two
    // edges would be drawn outside the widget and lost.
    p.drawRect(area.adjusted(0, 0, -1, -1));

    // The sample message as a card over the picture.
    const QRectF card = QRectF(area).adjusted(18, 18, -18, -18);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.fillPath(shape, QColor(255, 255, 255, 225));
    p.setPen(QColor(0, 0, 0, 40));
    p.drawPath(shape);

    const QFont base = font();
    QFont label = base;
    label.setBold(true);
    const QFontMetrics lm(label);
    const QString from = TextOr(212, u"From"_s) + u":"_s;
    const QString date = TextOr(202, u"Date"_s) + u":"_s;
    // Both values start at the same x: the wider of the two bold labels plus 10 px. For example,
    // with "From:" 40 px and "Date:" 38 px wide, values start 50 px into the row.
    const int labelWidth = std::max(lm.horizontalAdvance(from), lm.horizontalAdvance(date)) + 10;
    const int line = lm.height() + 4;
    QRectF row = card.adjusted(14, 12, -14, 0);
    // The row starts 12 px below the card's top and 14 px in from each side, and is one bold line
    // plus 4 px tall; field() moves it down by that height after each row.
    row.setHeight(line);

    auto field = [&](const QString& name, const QString& value) {
        p.setFont(label);
        p.setPen(QColor(0x44, 0x55, 0x66));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(base);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawText(row.adjusted(labelWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(base).elidedText(value, Qt::ElideRight, int(row.width()) - labelWidth));
        row.translate(0, line);
    };
    field(from, TextOr(211, u"Admin Message"_s));
    field(date, QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));

    p.setPen(QColor(0, 0, 0, 30));
    // After the two fields, row sits on the next free line; the separator is drawn 4 px below its
    // top.
    p.drawLine(QPointF(row.left(), row.top() + 4), QPointF(row.right(), row.top() + 4));
    QFont body = base;
    body.setPointSizeF(base.pointSizeF() * 1.15);
    p.setFont(body);
    p.setPen(QColor(0x20, 0x20, 0x20));
    // The body starts 12 px below the row's top and ends 12 px above the card's bottom, hence the
    // 24.
    const QRectF text(row.left(), row.top() + 12, row.width(), card.bottom() - row.top() - 24);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, u"Test Message"_s);
}

} // namespace tv
