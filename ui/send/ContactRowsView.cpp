#include "ui/send/ContactRowsView.h"

#include <QPainter>

namespace tv {

void ContactRowsView::SetPlaceholderText(const QString& text)
{
    if (text == m_placeholder) return;
    m_placeholder = text;
    viewport()->update();
}

bool ContactRowsView::ShowsPlaceholder() const
{
    return !m_placeholder.isEmpty() && (!model() || model()->rowCount(rootIndex()) == 0);
}

void ContactRowsView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!ShowsPlaceholder()) return;
    // Where the first row's text would stand, wrapped to the width, in the colour of a text field's
    // placeholder.
    QPainter painter(viewport());
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}

} // namespace tv
