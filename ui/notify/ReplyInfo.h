#pragma once
// CReplyInfo: the strip across the send window that shows the text of the message being answered,
// in grey italics, two lines at most, with a close mark at its right. A click on the mark reports
// to the owner (`closeClicked`), which hides the strip for good (setting HideReplyInfo).

#include <QFont>
#include <QWidget>
#include <functional>

namespace tv {

class CReplyInfo : public QWidget {
    Q_OBJECT
public:
    explicit CReplyInfo(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // The click area of the close mark.
    QRect CloseArea() const;
    // The text as painted: wrapped at words into two lines, the second cut with an ellipsis.
    QStringList ShownLines() const;

    std::function<void()> closeClicked;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(80, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect textArea() const;

    QString m_text;
    QFont m_normal;
    QFont m_bold;
    int m_textHeight = 0;
};

} // namespace tv
