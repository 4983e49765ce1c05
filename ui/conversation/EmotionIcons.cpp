/*
 * A pop-up that deletes itself on close, shows one picture per picker smiley in a grid and reports
 * the chosen code. Mouse tracking lets every move update the hovered cell through HoverAt, and a
 * left-button release runs ReleaseAt, which emits chosen. Cell geometry comes from the Picker
 * helpers, all keyed to the title height measured from the conversation font.
 */
#include "ui/conversation/EmotionIcons.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "ui/dialogs/FontConversion.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tv {

CEmotionIcons::CEmotionIcons(int look, QWidget* owner) : QWidget(owner, Qt::Popup)
{
    setObjectName(u"emotionIcons"_s);
    setWindowTitle(u"Tellvane - "_s + GetText(433));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    m_font = QFontFromLogFont(currentSettings().ConversationFont, 96);
    m_title = QFontMetrics(m_font, this).height();
    m_colours = PickerColoursForLook(look);
    for (const Smiley& s : PickerSmileys())
        m_pictures.append(QPixmap(SmileyPicturePath(s)));
    setFixedSize(PickerWindowSize(m_title));
}

void CEmotionIcons::HoverAt(QPoint point)
{
    const int cell = PickerCellAt(point, m_title);
    if (cell == m_hover) return;
    // Only the two cells concerned are drawn again.
    if (m_hover >= 0) update(PickerCellRect(m_hover, m_title).adjusted(-1, -1, 1, 1));
    m_hover = cell;
    if (m_hover >= 0) update(PickerCellRect(m_hover, m_title).adjusted(-1, -1, 1, 1));
}

void CEmotionIcons::ReleaseAt(QPoint point)
{
    // Updating the hover first makes the release point count even when no move event came before
    // it.
    HoverAt(point);
    const QList<Smiley>& codes = PickerSmileys();
    // The code is empty when the point lies in no cell or past the end of the smiley list.
    Q_EMIT chosen(m_hover >= 0 && m_hover < codes.size() ? codes[m_hover].code : QString());
}

void CEmotionIcons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor frame(QRgb(m_colours.frame));
    p.fillRect(rect(), Qt::white);
    p.setFont(m_font);
    p.setPen(frame);
    p.drawText(QRect(0, 0, width(), m_title + 2), Qt::AlignCenter, GetText(433));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    p.drawLine(1, m_title + 1, width() - 2, m_title + 1);
    for (int i = 0; i < m_pictures.size(); ++i) {
        const QRect cell = PickerCellRect(i, m_title);
        if (i == m_hover) {
            p.fillRect(cell, QColor(QRgb(m_colours.hover)));
            p.setPen(frame);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        if (!m_pictures[i].isNull()) p.drawPixmap(cell.topLeft(), m_pictures[i]);
    }
}

void CEmotionIcons::mouseMoveEvent(QMouseEvent* event)
{
    HoverAt(event->position().toPoint());
}

void CEmotionIcons::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) ReleaseAt(event->position().toPoint());
}

} // namespace tv
