#pragma once
// CNotificationPanel: one entry of the notification window, 220 × 66: a new SMS (kind 1) with
// Reply, Call and Delete, or the missed calls of one number (kind 2) with Reply and Call and a
// count. A click on a button or on the text reports the entry's command to the window.

#include <QImage>
#include <QWidget>
#include <functional>

namespace tv {

class CNotificationPanel : public QWidget {
    Q_OBJECT
public:
    enum Kind { NewSms = 1, MissedCall = 2 };
    enum Command { Reply = 100, Call = 101, Delete = 102, Open = 103, Dismiss = 104 };

    // Looks the message up in the inbox and the number in the contacts.
    CNotificationPanel(int kind, const QString& number, std::int32_t localId, int look, QWidget* parent);

    int Kind() const { return m_kind; }
    QString Number() const { return m_number; }
    std::int32_t LocalId() const { return m_localId; }
    QString DisplayName() const { return m_displayName; }
    QString Text() const { return m_text; }
    QString TitleText() const;
    QString TextTip() const;
    int Count() const { return m_count; }
    bool IsAdministrator() const { return m_administrator; }
    void AddMissedCall();

    QRect DeleteArea() const { return m_deleteArea; }
    QRect ReplyArea() const { return m_replyArea; }
    QRect CallArea() const { return m_callArea; }
    QRect TextArea() const;

    std::function<void(CNotificationPanel*, int command)> command;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int commandAt(const QPoint& at) const;

    int m_kind;
    QString m_number;
    std::int32_t m_localId = -1;
    QString m_displayName;
    QString m_text;
    QString m_time;
    QImage m_picture;
    int m_count = 1;
    int m_look;
    bool m_contactKnown = false;
    bool m_administrator = false;
    QRect m_deleteArea;
    QRect m_replyArea;
    QRect m_callArea;
};

} // namespace tv
