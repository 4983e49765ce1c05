/*
 * Turns logind's and UPower's D-Bus signals into one powerEvent signal. The constructor subscribes
 * to PrepareForSleep and to both services' PropertiesChanged, then asks logind asynchronously for
 * a delay sleep inhibitor. PrepareForSleep(true) emits Suspend and then drops the inhibitor's
 * descriptor, while PrepareForSleep(false) emits Resume and asks for a new one. Lid changes from
 * either service pass through m_lidClosed, so a movement reported twice is emitted once.
 */
#include "platform/PowerEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

Q_LOGGING_CATEGORY(lcPower, "tellvane.platform", QtWarningMsg)

const QString kLogindService = u"org.freedesktop.login1"_s;
const QString kLogindPath = u"/org/freedesktop/login1"_s;
const QString kLogindManager = u"org.freedesktop.login1.Manager"_s;
const QString kUPowerService = u"org.freedesktop.UPower"_s;
const QString kUPowerPath = u"/org/freedesktop/UPower"_s;
const QString kUPowerInterface = u"org.freedesktop.UPower"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

} // namespace

PowerEvents::PowerEvents(QObject* parent) : PowerEvents(QDBusConnection::systemBus(), parent) {}

PowerEvents::PowerEvents(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    qRegisterMetaType<tv::PowerEvent>();
    // Without a bus, m_listening stays false and no inhibitor is requested.
    if (!m_bus.isConnected()) {
        qCDebug(lcPower) << "no system bus: power events off";
        return;
    }
    // Subscribing by service name makes the bus deliver only what the name's owner sends: another
    // program on the bus cannot fake a sleep.
    m_listening = m_bus.connect(kLogindService, kLogindPath, kLogindManager, u"PrepareForSleep"_s, this,
                                SLOT(HandlePrepareForSleep(bool)));
    // The &= keeps IsListening false if any one of the three subscriptions failed, even when the
    // others succeeded.
    m_listening &= m_bus.connect(kLogindService, kLogindPath, kProperties, u"PropertiesChanged"_s, this,
                                 SLOT(HandlePropertiesChanged(QString, QVariantMap, QStringList)));
    m_listening &= m_bus.connect(kUPowerService, kUPowerPath, kProperties, u"PropertiesChanged"_s, this,
                                 SLOT(HandlePropertiesChanged(QString, QVariantMap, QStringList)));
    takeSleepDelay();
}

int PowerEvents::EventCode(PowerEvent event)
{
    switch (event) {
    case PowerEvent::Suspend:
        return 4; // PBT_APMSUSPEND
    case PowerEvent::Resume:
        return 18; // PBT_APMRESUMEAUTOMATIC
    case PowerEvent::LidClosed:
    case PowerEvent::LidOpened:
        return 0x8013; // PBT_POWERSETTINGCHANGE
    }
    return 0;
}

int PowerEvents::EventData(PowerEvent event)
{
    // Suspend, Resume and LidClosed all give 0.
    return event == PowerEvent::LidOpened ? 1 : 0;
}

PowerEvent PowerEvents::FromPrepareForSleep(bool start)
{
    return start ? PowerEvent::Suspend : PowerEvent::Resume;
}

void PowerEvents::Inject(PowerEvent event)
{
    Q_EMIT powerEvent(event);
}

void PowerEvents::HandlePrepareForSleep(bool start)
{
    // The signal is emitted before the descriptor is released, so handlers on a direct connection
    // finish while the delay still holds.
    Q_EMIT powerEvent(FromPrepareForSleep(start));
    if (start)
        m_sleepDelay = QDBusUnixFileDescriptor(); // the handlers are done: let the system sleep
    else
        takeSleepDelay();
}

void PowerEvents::HandlePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                          const QStringList& invalidated)
{
    Q_UNUSED(invalidated)
    QString property;
    // logind and UPower name the lid property differently, and a change on any other interface is
    // ignored.
    if (interfaceName == kLogindManager)
        property = u"LidClosed"_s;
    else if (interfaceName == kUPowerInterface)
        property = u"LidIsClosed"_s;
    else
        return;
    const auto it = changed.constFind(property);
    // A missing or non-boolean value produces nothing, and the invalidated list is never read.
    if (it == changed.constEnd() || !it->canConvert<bool>()) return;
    const bool closed = it->toBool();
    // Both services may report the same movement of the lid: tell it once.
    if (m_lidClosed == closed) return;
    m_lidClosed = closed;
    Q_EMIT powerEvent(closed ? PowerEvent::LidClosed : PowerEvent::LidOpened);
}

void PowerEvents::takeSleepDelay()
{
    // While a descriptor is held no second request goes out, so inhibitors do not pile up.
    if (!m_bus.isConnected() || m_sleepDelay.isValid()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, u"Inhibit"_s);
    call << u"sleep"_s << u"Tellvane"_s << u"Tell the phone that the link ends"_s << u"delay"_s;
    // The call is asynchronous so that neither the constructor nor the resume handler waits for
    // logind. On failure, m_sleepDelay stays invalid until the next resume tries again.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isValid())
            m_sleepDelay = reply.value();
        else
            qCDebug(lcPower) << "no sleep inhibitor:" << reply.error().message();
        w->deleteLater();
    });
}

} // namespace tv
