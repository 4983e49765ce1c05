// The idle time on Wayland from D-Bus, against a fake desktop on a private bus (the test runs under
// dbus-run-session). The fake serves the desktop's idle monitor and logind's session object from a
// thread of its own, as the real services answer from their own processes, so that the monitor's
// blocking calls on the test's thread are answered.
#include "platform/IdleMonitorDBus.h"

#include "platform/IdleMonitor.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <time.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tv {
namespace {

// logind's system bus is the private bus too. Qt reads the bus addresses once, with the first
// connection, so this is set before main.
const bool systemBusIsPrivate = qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));

const QString kDesktopService = u"org.gnome.Mutter.IdleMonitor"_s;
const QString kLogindService = u"org.freedesktop.login1"_s;

qulonglong monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qulonglong(now.tv_sec) * 1000000u + qulonglong(now.tv_nsec / 1000);
}

// What the fake desktop answers; the test thread writes, the fake's thread reads.
struct DesktopState {
    std::atomic<qulonglong> idletimeMs{0};
    std::atomic<bool> idletimeFails{false};
    std::atomic<bool> idleHint{false};
    std::atomic<qulonglong> idleSinceMonotonic{0};
};

class FakeMutter : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    explicit FakeMutter(DesktopState& state) : m_state(state) {}
public Q_SLOTS:
    qulonglong GetIdletime()
    {
        if (m_state.idletimeFails) sendErrorReply(QDBusError::Failed, u"no monitor for this device"_s);
        return m_state.idletimeMs;
    }

private:
    DesktopState& m_state;
};

class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool IdleHint READ idleHint)
    Q_PROPERTY(qulonglong IdleSinceHintMonotonic READ idleSince)
public:
    explicit FakeSession(DesktopState& state) : m_state(state) {}
    bool idleHint() const { return m_state.idleHint; }
    qulonglong idleSince() const { return m_state.idleSinceMonotonic; }

private:
    DesktopState& m_state;
};

// The desktop's services on a connection and thread of their own.
class FakeDesktop {
public:
    FakeDesktop()
    {
        m_thread.start();
        m_mutter.moveToThread(&m_thread);
        m_session.moveToThread(&m_thread);
        EXPECT_TRUE(m_bus.isConnected()) << "run under dbus-run-session";
        EXPECT_TRUE(m_bus.registerObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s, &m_mutter,
                                         QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_bus.registerObject(u"/org/freedesktop/login1/session/auto"_s, &m_session,
                                         QDBusConnection::ExportAllProperties));
    }
    ~FakeDesktop()
    {
        m_bus.unregisterService(kDesktopService);
        m_bus.unregisterService(kLogindService);
        m_bus.unregisterObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s);
        m_bus.unregisterObject(u"/org/freedesktop/login1/session/auto"_s);
        QDBusConnection::disconnectFromBus(u"fake-desktop"_s);
        m_thread.quit();
        m_thread.wait();
    }
    void Offer(const QString& service, bool offered)
    {
        if (offered)
            ASSERT_TRUE(m_bus.registerService(service)) << service.toStdString();
        else
            m_bus.unregisterService(service);
    }

    DesktopState state;

private:
    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-desktop"_s);
    QThread m_thread;
    FakeMutter m_mutter{state};
    FakeSession m_session{state};
};

QDBusConnection noBus()
{
    return QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"no-bus"_s);
}

class IdleMonitorDBusTest : public ::testing::Test {
protected:
    // logind lives on the system bus; here the fake offers it on the private session bus.
    DBusIdleMonitor monitor{QDBusConnection::sessionBus(), QDBusConnection::sessionBus()};
    FakeDesktop desktop;
};

TEST_F(IdleMonitorDBusTest, TheDesktopsMonitorComesFirstAndLogindsHintStandsIn)
{
    EXPECT_EQ(monitor.IdleTime(), std::nullopt) << "no service: no figure";

    desktop.Offer(kLogindService, true);
    desktop.state.idleHint = false;
    desktop.state.idleSinceMonotonic = monotonicMicroseconds() - 3600'000'000ull;
    EXPECT_EQ(monitor.IdleTime(), 0ms) << "hint down: the user is there, whatever the time stamp";

    const qulonglong before = monotonicMicroseconds();
    desktop.state.idleSinceMonotonic = before - 7 * 60'000'000ull;
    desktop.state.idleHint = true;
    const auto sinceHint = monitor.IdleTime();
    const qulonglong after = monotonicMicroseconds();
    ASSERT_TRUE(sinceHint);
    EXPECT_GE(*sinceHint, 7min);
    EXPECT_LE(*sinceHint, 7min + std::chrono::milliseconds((after - before) / 1000 + 1));

    desktop.state.idleSinceMonotonic = 0;
    EXPECT_EQ(monitor.IdleTime(), std::nullopt) << "idle since an unknown time: no made-up figure";
    desktop.state.idleSinceMonotonic = monotonicMicroseconds() + 60'000'000ull;
    EXPECT_EQ(monitor.IdleTime(), 0ms) << "a time stamp from the future counts as no idle time";

    desktop.Offer(kDesktopService, true);
    desktop.state.idletimeMs = 123456;
    EXPECT_EQ(monitor.IdleTime(), 123456ms) << "the desktop's own figure wins";
    desktop.state.idletimeMs = 0;
    EXPECT_EQ(monitor.IdleTime(), 0ms) << "input just now";

    desktop.state.idletimeFails = true;
    desktop.state.idleHint = false;
    EXPECT_EQ(monitor.IdleTime(), 0ms) << "the desktop fails: logind answers";
    desktop.Offer(kLogindService, false);
    EXPECT_EQ(monitor.IdleTime(), std::nullopt);
}

TEST_F(IdleMonitorDBusTest, WithoutBusesThereIsNoFigure)
{
    DBusIdleMonitor none(noBus(), noBus());
    EXPECT_EQ(none.IdleTime(), std::nullopt);
}

TEST_F(IdleMonitorDBusTest, AWaylandSessionTakesTheDesktopsServices)
{
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    SetIdleMonitor(nullptr);
    desktop.Offer(kLogindService, true);
    desktop.state.idleHint = false;
    EXPECT_TRUE(IsWaylandSession());
    EXPECT_EQ(idleMonitor().IdleTime(), 0ms) << "logind on the system bus";
    desktop.Offer(kDesktopService, true);
    desktop.state.idletimeMs = 42000;
    EXPECT_EQ(idleMonitor().IdleTime(), 42000ms);
    SetIdleMonitor(nullptr);
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace
} // namespace tv

#include "IdleMonitorDBusTest.moc"
