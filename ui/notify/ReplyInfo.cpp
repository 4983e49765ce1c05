/*
 * Draws a reply strip: the answered message's text in small grey italics on at most two lines,
 * with a close mark at the right edge. SetText stores the text, shortens the tooltip and repaints.
 * paintEvent gets the wrapped lines from ShownLines, which measures them against textArea, and
 * textArea is bounded on the right by CloseArea. Moving the mouse over CloseArea switches to a
 * hand cursor, and a left-button release there calls the owner's closeClicked callback if one is
 * set.
 */
#include "ui/notify/ReplyInfo.h"

#include "core/Settings.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/notify/AlertLook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kMark = 16;

// Both strip fonts come from the conversation font: only the size (8 points), italics and weight
// change, so the family stays the same.
QFont stripFont(QFont font, bool bold)
{
    font.setPointSize(8);
    font.setItalic(true);
    font.setBold(bold);
    return font;
}

} // namespace

CReplyInfo::CReplyInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"replyInfo"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QFont base = QFontFromLogFont(currentSettings().ConversationFont, logicalDpiY());
    m_normal = stripFont(base, false);
    m_bold = stripFont(base, true);
    // Reserves room for two lines at bold height plus one pixel, so the strip's height holds the
    // lines even though they are painted with m_normal.
    m_textHeight = 2 * QFontMetrics(m_bold).height() + 1;
}

void CReplyInfo::SetText(const QString& text)
{
    m_text = text;
    // A tooltip longer than 300 characters keeps the first 300 and gets "..." appended.
    setToolTip(text.size() > 300 ? text.left(300) + u"..."_s : text);
    update();
}

QSize CReplyInfo::sizeHint() const
{
    // 10 pixels above the text area, which is its top offset, and 8 below it.
    return QSize(300, 10 + m_textHeight + 8);
}

QRect CReplyInfo::CloseArea() const
{
    return QRect(width() - 25, 10, kMark, kMark);
}

QRect CReplyInfo::textArea() const
{
    // Runs from x 10 to 5 pixels left of the close area; a width of 300 puts the close area at 275
    // and gives 260. A narrow widget clamps this to 0, and ShownLines then returns nothing.
    return QRect(10, 10, std::max(0, CloseArea().left() - 5 - 10), m_textHeight);
}

QStringList CReplyInfo::ShownLines() const
{
    // Line breaks of the message become blanks: two lines are all the strip has.
    QString text = m_text.left(2000);
    text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    const int width = textArea().width();
    QStringList lines;
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, m_normal);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    lines << text.mid(first.textStart(), first.textLength()).trimmed();
    // The second line starts where the first one wrapped. Everything from there on is elided
    // instead of wrapped again, so the strip never shows a third line.
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(width);
        const QString rest = text.mid(second.textStart()).trimmed();
        lines << QFontMetrics(m_normal).elidedText(rest, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

void CReplyInfo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FromBgr(0xF5F2F4));
    p.setPen(FromBgr(0xBE9882));
    p.drawLine(0, height() - 1, width(), height() - 1);
    PaintCloseMark(p, QRect(width() - 23, 8, kMark, kMark), QColor(0x80, 0x80, 0x80));
    p.setPen(FromBgr(0x808080));
    p.setFont(m_normal);
    const QRect area = textArea();
    const int line = QFontMetrics(m_normal).height();
    int y = area.top();
    for (const QString& text : ShownLines()) {
        p.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft | Qt::AlignTop, text);
        y += line;
    }
}

void CReplyInfo::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(CloseArea().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CReplyInfo::mouseReleaseEvent(QMouseEvent* event)
{
    // closeClicked is tested first because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && CloseArea().contains(event->position().toPoint()) && closeClicked)
        closeClicked();
}

} // namespace tv
