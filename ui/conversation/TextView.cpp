/*
 * Shows one message as plain text over a tiled theme pattern: three label-value rows for name,
 * number and date, a heading line, then the word-wrapped message text. SetMessage and Clear store
 * the message and repaint. ContentHeight repeats paint's layout so a caller can size the view.
 */
#include "ui/conversation/TextView.h"

#include "view/Themes.h"

#include "core/Language.h"
#include "platform/DataPaths.h"

#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {

namespace {
constexpr int kOrigin = 20;
}

CTextView::CTextView(QWidget* parent) : QWidget(parent)
{
    m_pattern.load(ThemePicturePath(u"BluePattern"_s));
    setAutoFillBackground(false);
}

void CTextView::SetMessage(const MessageRecord& message)
{
    m_message = message;
    m_has = true;
    update();
}

void CTextView::Clear()
{
    // A record built with NoDate replaces the old message, and the flag makes paint stop after the
    // background.
    m_message = MessageRecord{MessageRecord::NoDate{}};
    m_has = false;
    update();
}

QFont CTextView::normalFont() const
{
    return font();
}

QFont CTextView::boldFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

int CTextView::ValueColumn() const
{
    const QFontMetrics fm(normalFont(), this);
    int widest = 0;
    for (int id : {200, 201, 202})
        widest = std::max(widest, fm.horizontalAdvance(GetText(id)));
    // Labels start at kOrigin and values begin 40 pixels after the widest of texts 200-202, so all
    // values line up.
    return kOrigin + widest + 40;
}

int CTextView::ContentHeight() const
{
    const QFontMetrics fm(normalFont(), this);
    const int line = fm.lineSpacing();
    // Wraps at the same width as paint, width minus 40 with a 40-pixel floor. The very large
    // height only keeps the measurement from being clipped.
    const QRect text = fm.boundingRect(QRect(0, 0, std::max(40, width() - 20 - kOrigin), 1 << 20),
                                       Qt::TextWordWrap, m_message.Text);
    // The height covers three field rows, the heading row, a half-line gap and the text. With
    // 16-pixel lines and 48 pixels of text: 20+64+8+48 = 140.
    return kOrigin + 4 * line + line / 2 + text.height();
}

void CTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_pattern.isNull())
        p.drawTiledPixmap(rect(), m_pattern);
    else
        p.fillRect(rect(), QColor(0xDCE6F4));
    if (!m_has) return;
    const QFontMetrics fm(normalFont(), this);
    const int line = fm.lineSpacing();
    const int values = ValueColumn();
    const int right = width() - 20;
    const QString date = m_message.DateText();
    const QString fields[3][2] = {
        {GetText(200), m_message.Name}, {GetText(201), m_message.Number}, {GetText(202), date}};
    int y = kOrigin;
    for (const auto& field : fields) {
        p.setFont(normalFont());
        p.setPen(Qt::black);
        p.drawText(QRect(kOrigin, y, values - kOrigin, line), Qt::AlignLeft | Qt::AlignVCenter, field[0]);
        p.setFont(boldFont());
        const QFontMetrics bm(boldFont(), this);
        // Values get at least 10 pixels and are cut with an ellipsis at the right margin.
        p.drawText(QRect(values, y, std::max(10, right - values), line), Qt::AlignLeft | Qt::AlignVCenter,
                   bm.elidedText(field[1], Qt::ElideRight, std::max(10, right - values)));
        y += line;
    }
    p.setFont(normalFont());
    p.drawText(QRect(kOrigin, y, right - kOrigin, line), Qt::AlignLeft | Qt::AlignVCenter, GetText(203));
    y += line + line / 2;
    p.drawText(QRect(kOrigin, y, std::max(40, right - kOrigin), height() - y), Qt::TextWordWrap,
               m_message.Text);
}

} // namespace tv
