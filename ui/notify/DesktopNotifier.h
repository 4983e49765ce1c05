#pragma once
// New SMS and missed calls as the desktop's own notifications, with Reply and Call buttons and the
// sender's picture, in place of the pop-up and the notification window: used while the setting
// DesktopNotifications is on and the desktop's service can show buttons (platform). The buttons run
// the same commands as a notification window entry's. Missed calls of one number share one
// notification with a count; an SMS notification goes when its message is read elsewhere.

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace tv {

class DesktopNotifications;

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    enum class Kind { Sms, Call };

    explicit DesktopNotifier(DesktopNotifications& service, QObject* parent = nullptr);

    // The setting is on and the desktop can take the notifications now.
    bool InUse() const;
    // The inbox message `localId` from `number` (its text when it is still in the inbox).
    void NewSms(const QString& number, std::int32_t localId);
    void MissedCall(const QString& number);
    // Closes the SMS notifications whose message was read, deleted or moved elsewhere.
    void PruneHandled();

    // What the buttons do; the same as the notification window's, set by the main window.
    std::function<void(const QString& number, std::int32_t replyTo)> reply;
    std::function<void(const QString& number)> call;
    std::function<void(int what, std::int32_t localId)> popupAction; // 1 open, -1 restore
    // The service refused or did not answer: the program's own window takes the notification.
    std::function<void(Kind kind, const QString& number, std::int32_t localId)> fallback;

    struct Shown {
        Kind kind = Kind::Sms;
        QString number;
        std::int32_t localId = -1;
        int count = 1;
    };
    QHash<quint32, Shown> ShownNotifications() const { return m_shown; }

private:
    void show(const Shown& shown, const QString& text, bool administrator, quint32 replaces);
    void onAction(quint32 id, const QString& key);
    void onClosed(quint32 id, quint32 reason);

    DesktopNotifications& m_service;
    QHash<quint32, Shown> m_shown;
};

} // namespace tv
