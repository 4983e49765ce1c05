/*
 * Answers IdleTime from Mutter's idle monitor on the session bus, and from logind's session idle
 * hint on the system bus only when Mutter gives nothing. callOne makes each blocking call with the
 * time limit and yields the reply's first argument or nothing.
 */
#include "platform/IdleMonitorDBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <time.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

Q_LOGGING_CATEGORY(lcIdle, "tellvane.platform", QtWarningMsg)

std::optional<QVariant> callOne(const QDBusConnection& bus, QDBusMessage call)
{
    // A disconnected bus, for example no session bus at all, answers nothing without trying a
    // call.
    if (!bus.isConnected()) return std::nullopt;
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(DBusIdleMonitor::kCallLimit.count()));
    // An error reply, a timeout and a reply without arguments all count as no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcIdle) << call.service() << "gives no idle time:" << reply.errorMessage();
        return std::nullopt;
    }
    return reply.arguments().constFirst();
}

std::chrono::microseconds monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncates to whole microseconds, e.g. 5 s and 1,500,999 ns give 5,001,500 µs, the clock and
    // unit of IdleSinceHintMonotonic.
    return std::chrono::seconds(now.tv_sec) + std::chrono::microseconds(now.tv_nsec / 1000);
}

} // namespace

DBusIdleMonitor::DBusIdleMonitor()
    : DBusIdleMonitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus())
{}

DBusIdleMonitor::DBusIdleMonitor(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : m_sessionBus(sessionBus), m_systemBus(systemBus)
{}

std::optional<std::chrono::milliseconds> DBusIdleMonitor::IdleTime()
{
    // A desktop figure wins even when it is zero; logind is asked only when the desktop gives
    // nothing.
    if (auto idle = desktopIdleTime()) return idle;
    return logindIdleTime();
}

std::optional<std::chrono::milliseconds> DBusIdleMonitor::desktopIdleTime()
{
    const auto value =
        callOne(m_sessionBus, QDBusMessage::createMethodCall(
                                  u"org.gnome.Mutter.IdleMonitor"_s, u"/org/gnome/Mutter/IdleMonitor/Core"_s,
                                  u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s));
    // GetIdletime returns a D-Bus 't'; any other type counts as no answer.
    if (!value || value->typeId() != QMetaType::ULongLong) return std::nullopt;
    // Clamped to qint64's maximum so that the signed millisecond count never turns negative.
    return std::chrono::milliseconds(
        std::min<qulonglong>(value->toULongLong(), std::numeric_limits<qint64>::max()));
}

std::optional<std::chrono::milliseconds> DBusIdleMonitor::logindIdleTime()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1/session/auto"_s,
                                       u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
    // GetAll takes the interface name as its one argument and replies with a map of property names
    // to values.
    call << u"org.freedesktop.login1.Session"_s;
    const auto value = callOne(m_systemBus, call);
    if (!value) return std::nullopt;
    // Missing keys yield invalid QVariants, which fail the type check below.
    const QVariantMap properties = qdbus_cast<QVariantMap>(*value);
    const QVariant hint = properties.value(u"IdleHint"_s);
    const QVariant since = properties.value(u"IdleSinceHintMonotonic"_s);
    if (hint.typeId() != QMetaType::Bool || since.typeId() != QMetaType::ULongLong) return std::nullopt;
    // Hint down means the user counts as active right now.
    if (!hint.toBool()) return std::chrono::milliseconds(0);
    const std::chrono::microseconds raisedAt(
        qint64(std::min<qulonglong>(since.toULongLong(), std::numeric_limits<qint64>::max())));
    // Idle, but since when unknown: no figure is better than a made-up one.
    if (raisedAt.count() == 0) return std::nullopt;
    // E.g. now 10,000,000 µs and hint raised at 4,000,000 µs give 6,000,000 µs idle.
    const auto idle = monotonicNow() - raisedAt;
    // A raise time later than our own reading becomes 0; the cast truncates, so 1,999 µs gives 1
    // ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(idle, std::chrono::microseconds(0)));
}

} // namespace tv
