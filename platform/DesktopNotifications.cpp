/*
 * Talks to the desktop's notification service over D-Bus without ever blocking. The constructor
 * watches who owns the service name and subscribes to its ActionInvoked and NotificationClosed
 * signals, which come back as actionInvoked and closed. Probe asks GetCapabilities, and the object
 * counts as usable only when "actions" is listed. Notify sends a request only while usable and
 * hands the new id, or 0, to a callback. A generation counter makes only the newest probe's reply
 * count, and pictures travel as the "image-data" structure through a registered D-Bus type.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

Q_LOGGING_CATEGORY(lcNotify, "tellvane.platform.notifications", QtWarningMsg)

const QString kPath = u"/org/freedesktop/Notifications"_s;
// A service that does not answer within this is treated as absent.
constexpr int kCallTimeoutMs = 5000;
// The "image-data" hint, (iiibiiay): width, height, row stride, alpha, bits per sample, channels, data.
struct ImageData {
    DesktopNotifications::Picture picture;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data)
{
    const DesktopNotifications::Picture& p = data.picture;
    argument.beginStructure();
    // Alpha true, 8 bits and 4 channels describe the RGBA bytes that Picture holds.
    argument << p.width << p.height << p.stride << true << 8 << 4 << p.rgba;
    argument.endStructure();
    return argument;
}

// Only sent: a service never hands pictures back, but the type system wants both directions.
const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& data)
{
    // The alpha, bits and channels read back are dropped; only the Picture fields are kept.
    bool alpha = false;
    int bits = 0, channels = 0;
    auto& p = data.picture;
    argument.beginStructure();
    argument >> p.width >> p.height >> p.stride >> alpha >> bits >> channels >> p.rgba;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace tv

// Lets QVariant::fromValue wrap ImageData for the hints map.
Q_DECLARE_METATYPE(tv::ImageData)

namespace tv {

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    // Registered before any Notify puts an ImageData into a QVariant.
    qDBusRegisterMetaType<ImageData>();
    if (!m_bus.isConnected()) {
        // Without a bus no probe can come, so the object is marked probed at once and stays
        // unusable.
        m_probed = true;
        return;
    }
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the service left. Any new owner is probed afresh.
                if (owner.isEmpty())
                    setUsable(false);
                else
                    Probe();
            });
    // The string-based connection needs the slot's signature to match the signal's arguments
    // exactly.
    m_bus.connect(kService, kPath, kService, u"ActionInvoked"_s, this, SLOT(onActionInvoked(quint32, QString)));
    m_bus.connect(kService, kPath, kService, u"NotificationClosed"_s, this, SLOT(onClosed(quint32, quint32)));
    Probe();
}

void DesktopNotifications::Probe()
{
    if (!m_bus.isConnected()) return;
    // Each probe takes a new number; replies to older probes are ignored when they arrive.
    const quint64 generation = ++m_probeGeneration;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"GetCapabilities"_s);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (generation != m_probeGeneration) return; // a newer probe decides
        QDBusPendingReply<QStringList> reply = *w;
        // Set on errors and timeouts too, so waiters on probed() are never left hanging.
        m_probed = true;
        if (reply.isError()) {
            qCDebug(lcNotify) << "no notification service:" << reply.error().message();
            m_capabilities.clear();
            setUsable(false);
        } else {
            m_capabilities = reply.value();
            // A service without "actions" cannot show buttons and is treated as unusable.
            setUsable(m_capabilities.contains(u"actions"_s));
        }
        Q_EMIT probed();
    });
}

void DesktopNotifications::setUsable(bool usable)
{
    if (usable == m_usable) return;
    m_usable = usable;
    Q_EMIT usableChanged(usable);
}

void DesktopNotifications::Notify(const Request& request, std::function<void(quint32)> done)
{
    // When unusable, `done` is called at once, inside Notify, rather than later from the loop.
    if (!m_usable) {
        if (done) done(0);
        return;
    }
    QVariantMap hints;
    hints[u"desktop-entry"_s] = DesktopEntry();
    if (!request.category.isEmpty()) hints[u"category"_s] = request.category;
    if (request.suppressSound) hints[u"suppress-sound"_s] = true;
    if (!request.picture.isNull()) hints[u"image-data"_s] = QVariant::fromValue(ImageData{request.picture});
    // A message's text is the sender's: it must never become markup (links, pictures) on the desktop.
    const QString body =
        m_capabilities.contains(u"body-markup"_s) ? request.body.toHtmlEscaped() : request.body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
    // The order is the Notify signature: application name, id to replace, icon (left empty),
    // summary, body, actions, hints, timeout.
    call << ApplicationName() << request.replaces << QString() << request.summary << body << request.actions
         << hints << request.timeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) qCWarning(lcNotify) << "Notify failed:" << reply.error().message();
        // A failed or timed-out call gives 0, the same as a refused one.
        if (done) done(reply.isError() ? 0 : reply.value());
    });
}

void DesktopNotifications::Close(quint32 id)
{
    // Id 0 names no notification. The reply is not watched.
    if (!id || !m_bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"CloseNotification"_s);
    call << id;
    m_bus.asyncCall(call, kCallTimeoutMs);
}

void DesktopNotifications::onActionInvoked(quint32 id, const QString& key)
{
    Q_EMIT actionInvoked(id, key);
}

void DesktopNotifications::onClosed(quint32 id, quint32 reason)
{
    Q_EMIT closed(id, reason);
}

DesktopNotifications& desktopNotifications()
{
    // Made on the first call and never deleted here, so it stays valid for the rest of the
    // process.
    static DesktopNotifications* service = new DesktopNotifications(QDBusConnection::sessionBus());
    return *service;
}

} // namespace tv
