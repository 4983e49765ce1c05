#pragma once
// CCoolMsg: the 230 × 80 pop-up above the taskbar for a new SMS. It fades in over two seconds,
// stays four, and fades out over two once the pointer is not on it; each new message restarts the
// fade-in from where the opacity stands, so a burst of messages shows one pop-up with the latest.
// A click on the title or the body restores the main window, one on the delete mark deletes the
// message; both are reported through `action` (-1 or 99) with the message the pop-up shows, as the
// main window's pop-up action: a burst shows the latest message, and that is the one deleted.

#include <QImage>
#include <cstdint>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tv {

class CCoolMsg : public QWidget {
    Q_OBJECT
public:
    explicit CCoolMsg(QWidget* parent = nullptr);

    // UM_POPUP_PICTURE: the sender's picture file (may be empty); places the window.
    void SetPicture(const QString& path);
    // UM_POPUP_TEXT: title (the sender) and body, and the inbox message shown (-1 for a notice of
    // the program's own); starts the fade-in.
    void SetText(const QString& title, const QString& body, std::int32_t messageId = -1);
    // After the main window handled a click: clears texts and hover state and hides.
    void Reset();

    std::function<void(int what, std::int32_t messageId)> action;

    QString Title() const { return m_title; }
    QString Body() const { return m_body; }
    std::int32_t MessageId() const { return m_messageId; }
    int FadeCounter() const { return m_counter; }
    bool FadingIn() const { return m_fadeIn.isActive(); }
    // One step of the timers (public so tests need not wait for them).
    void FadeInStep();
    void FadeOutStep();
    QRect TitleArea() const { return m_titleArea; }
    QRect BodyArea() const { return m_bodyArea; }
    static QRect DeleteZone() { return QRect(QPoint(10, 50), QPoint(29, 69)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Zone { None, Title, Body, Delete };
    Zone zoneAt(const QPoint& at) const;
    void layoutTexts();

    QString m_title;
    QString m_body;
    std::int32_t m_messageId = -1;
    QImage m_picture;
    QTimer m_fadeIn;
    QTimer m_fadeOut;
    int m_counter = 0;
    Zone m_zone = Zone::None;
    bool m_pointerInside = false;
    QRect m_titleArea;
    QRect m_bodyArea;
};

} // namespace tv
