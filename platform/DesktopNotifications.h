#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus), found at
// run time. Usable only while the service answers and can show buttons ("actions"): without a
// session bus, without the service or without buttons the program keeps to its own windows.
// Nothing here waits for the bus: the probe and Notify answer later, on the calling thread's loop.
//
// Threads: the user-interface thread only (the object lives there and so do its replies).

#include <QDBusConnection>
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace tv {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    inline static const QString kService = QStringLiteral("org.freedesktop.Notifications");

    // A picture as the service takes it: 8-bit RGBA rows.
    struct Picture {
        int width = 0;
        int height = 0;
        int stride = 0;
        QByteArray rgba;
        bool isNull() const { return width <= 0 || height <= 0 || rgba.size() < qsizetype(stride) * height; }
    };

    struct Request {
        QString summary;
        QString body;               // plain text; escaped here when the service reads markup
        QStringList actions;        // key, label, key, label, ... ("default" is a click on the body)
        Picture picture;            // sent as "image-data"; none when null
        QString category;           // e.g. "im.received"
        bool suppressSound = false; // the program plays its own sound
        quint32 replaces = 0;
        int timeoutMs = -1;         // -1 the service's default, 0 never
    };

    explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);

    bool Usable() const { return m_usable; }
    // The service answered the last probe (usable or not): tests wait for it.
    bool Probed() const { return m_probed; }
    QStringList Capabilities() const { return m_capabilities; }
    // Asks the service for its capabilities again (done on its own when the service comes or goes).
    void Probe();

    // `done` receives the notification's id, or 0 when the service refused or did not answer.
    void Notify(const Request& request, std::function<void(quint32 id)> done = {});
    void Close(quint32 id);

    // The name the desktop shows for the sender, and its desktop entry.
    static QString ApplicationName() { return QStringLiteral("Tellvane"); }
    static QString DesktopEntry() { return QStringLiteral("org.tellvane.Tellvane"); }

Q_SIGNALS:
    void usableChanged(bool usable);
    // A probe has its answer (or none came).
    void probed();
    void actionInvoked(quint32 id, const QString& key);
    // reason: 1 expired, 2 dismissed by the user, 3 closed by a call, 4 other.
    void closed(quint32 id, quint32 reason);

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString& key);
    void onClosed(quint32 id, quint32 reason);

private:
    void setUsable(bool usable);

    QDBusConnection m_bus;
    QStringList m_capabilities;
    bool m_usable = false;
    bool m_probed = false;
    quint64 m_probeGeneration = 0;
};

// The session bus's service, made on first use (after the application object exists).
DesktopNotifications& desktopNotifications();

} // namespace tv
