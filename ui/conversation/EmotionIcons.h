#pragma once
// The smiley picker of the quick-reply strip (CEmotionIcons): a small pop-up titled "Emotions"
// (text 433) in the conversation font, ten smiley cells in two rows of five, framed and highlighted
// in the look's colours. Releasing the mouse button reports the code of the cell under it, or an
// empty text outside every cell.

#include "view/Smileys.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

namespace tv {

class CEmotionIcons : public QWidget {
    Q_OBJECT
public:
    // `look` is the ApplicationLook (3210-3218); the picker is a pop-up of `owner`.
    CEmotionIcons(int look, QWidget* owner);

    int TitleHeight() const { return m_title; }
    int HoverCell() const { return m_hover; }

    // What the mouse handlers do, at a point of the window.
    void HoverAt(QPoint point);
    void ReleaseAt(QPoint point);

Q_SIGNALS:
    void chosen(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont m_font;
    int m_title = 0;
    int m_hover = -1;
    PickerColours m_colours;
    QList<QPixmap> m_pictures;
};

} // namespace tv
