#pragma once
// The system's power events: about to sleep, resumed, lid closed, lid opened.
//
// Source: logind on the system bus (org.freedesktop.login1.Manager's PrepareForSleep(true / false)
// and its "LidClosed" property) and UPower's "LidIsClosed" property, each taken only from the sender
// that owns the service's name. Where there is no system bus, or neither service, the object is
// silent: constructing it never fails and never blocks.
//
// While logind is present the object holds a "delay" sleep inhibitor, so the system waits for the
// handlers of powerEvent(Suspend) (up to logind's delay limit) before it sleeps; the inhibitor is
// handed back once they returned and taken again on resume. Connect with a direct connection for
// the handlers to run before the system sleeps.
//
// Lives in the user-interface thread. Tests feed events through Inject, or through the handlers of
// the bus signals with a bus of their own.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace tv {

enum class PowerEvent { Suspend, Resume, LidClosed, LidOpened };

class PowerEvents : public QObject {
    Q_OBJECT
public:
    explicit PowerEvents(QObject* parent = nullptr); // the system bus
    explicit PowerEvents(const QDBusConnection& bus, QObject* parent = nullptr);

    // True when the bus is connected and the subscriptions are in place.
    bool IsListening() const { return m_listening; }
    bool HoldsSleepDelay() const { return m_sleepDelay.isValid(); }

    // The code and data the log line "OnPowerBroadcast:" shows, as the Windows power broadcasts
    // number them: suspend 4, resume 18, power setting change 0x8013 with the lid state as data
    // (0 closed, 1 open).
    static int EventCode(PowerEvent event);
    static int EventData(PowerEvent event);

    // PrepareForSleep's argument: true = about to sleep, false = resumed.
    static PowerEvent FromPrepareForSleep(bool start);

public Q_SLOTS:
    void Inject(tv::PowerEvent event);
    void HandlePrepareForSleep(bool start);
    void HandlePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                 const QStringList& invalidated);

Q_SIGNALS:
    void powerEvent(tv::PowerEvent event);

private:
    void takeSleepDelay();

    QDBusConnection m_bus;
    bool m_listening = false;
    std::optional<bool> m_lidClosed;
    QDBusUnixFileDescriptor m_sleepDelay;
};

} // namespace tv

Q_DECLARE_METATYPE(tv::PowerEvent)
