/*
 * Checks how power and device changes become events. PowerEvents turns logind's PrepareForSleep
 * and the lid properties of logind and UPower into PowerEvent values with log codes. It also takes
 * a sleep-delay inhibitor and gives it up when sleep begins. DeviceEvents reports injected device
 * changes with their codes. Without a bus, injected events still come out. On a private
 * dbus-daemon a fake logind hands out the inhibitor as a pipe end and sends the signals, while a
 * second connection sends the same signal to show that only the service is heard.
 */
#include "platform/DeviceEvents.h"
#include "platform/PowerEvents.h"
#include "tests/platform/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Records every powerEvent in order. The source is the connection's context, so the lambda goes
// away together with it.
struct PowerLog {
    explicit PowerLog(PowerEvents& source)
    {
        QObject::connect(&source, &PowerEvents::powerEvent, &source,
                         [this](PowerEvent e) { events.push_back(e); });
    }
    std::vector<PowerEvent> events;
};

QDBusConnection noBus()
{
    // The socket path does not exist, so this connection never comes up.
    return QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"no-bus"_s);
}

TEST(PowerEvents, WithoutABusItIsSilentAndInjectedEventsStillComeOut)
{
    PowerEvents power(noBus());
    EXPECT_FALSE(power.IsListening());
    EXPECT_FALSE(power.HoldsSleepDelay());
    PowerLog log(power);
    power.Inject(PowerEvent::LidClosed);
    power.Inject(PowerEvent::Resume);
    EXPECT_EQ(log.events, (std::vector<PowerEvent>{PowerEvent::LidClosed, PowerEvent::Resume}));

    // The default, the system bus, is missing on a machine without logind: construction must simply work.
    PowerEvents system;
    // Reaching this line is the check: a missing system bus must neither stop nor block
    // construction.
    SUCCEED();
}

TEST(PowerEvents, SignalsOfTheServicesMapToEvents)
{
    EXPECT_EQ(PowerEvents::FromPrepareForSleep(true), PowerEvent::Suspend);
    EXPECT_EQ(PowerEvents::FromPrepareForSleep(false), PowerEvent::Resume);

    PowerEvents power(noBus());
    PowerLog log(power);
    power.HandlePrepareForSleep(true);
    power.HandlePrepareForSleep(false);

    const QString logind = u"org.freedesktop.login1.Manager"_s;
    const QString upower = u"org.freedesktop.UPower"_s;
    // Traced through: logind's LidClosed true gives LidClosed. UPower's LidIsClosed true is the
    // same state, so it gives nothing, and OnBattery and the other interface give nothing either.
    // LidIsClosed false gives LidOpened, and an invalidated LidClosed gives nothing. With the two
    // sleep calls that makes four events.
    power.HandlePropertiesChanged(logind, {{u"LidClosed"_s, true}}, {});
    power.HandlePropertiesChanged(upower, {{u"LidIsClosed"_s, true}}, {}); // the same movement, told twice
    power.HandlePropertiesChanged(upower, {{u"OnBattery"_s, true}}, {});
    power.HandlePropertiesChanged(u"org.example.Other"_s, {{u"LidClosed"_s, false}}, {});
    power.HandlePropertiesChanged(upower, {{u"LidIsClosed"_s, false}}, {});
    power.HandlePropertiesChanged(logind, {}, {u"LidClosed"_s});
    EXPECT_EQ(log.events, (std::vector<PowerEvent>{PowerEvent::Suspend, PowerEvent::Resume,
                                                   PowerEvent::LidClosed, PowerEvent::LidOpened}));
}

TEST(PowerEvents, LogCodesFollowThePowerBroadcasts)
{
    struct Case {
        PowerEvent event;
        int code;
        int data;
    } const cases[] = {
        {PowerEvent::Suspend, 4, 0},
        {PowerEvent::Resume, 18, 0},
        {PowerEvent::LidClosed, 0x8013, 0},
        {PowerEvent::LidOpened, 0x8013, 1},
    };
    // Both lid events share one code and differ only in the data.
    for (const Case& c : cases) {
        EXPECT_EQ(PowerEvents::EventCode(c.event), c.code);
        EXPECT_EQ(PowerEvents::EventData(c.event), c.data);
    }
}

TEST(DeviceEvents, StartsWithoutBlockingAndInjectedChangesCarryTheirCodes)
{
    DeviceEvents devices;
    struct Seen {
        int code;
        QString action;
        QString device;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    QObject::connect(&devices, &DeviceEvents::deviceChanged, &devices,
                     [&](int code, const QString& action, const QString& device) {
                         seen.push_back({code, action, device});
                     });
    // The device path is optional; bind without one arrives with an empty path.
    devices.Inject(u"add"_s, u"/sys/devices/usb1/1-1"_s);
    devices.Inject(u"remove"_s, u"/sys/devices/usb1/1-1"_s);
    devices.Inject(u"bind"_s);
    EXPECT_EQ(seen, (std::vector<Seen>{{0x8000, u"add"_s, u"/sys/devices/usb1/1-1"_s},
                                       {0x8004, u"remove"_s, u"/sys/devices/usb1/1-1"_s},
                                       {0x0007, u"bind"_s, QString()}}));
}

// A stand-in for logind on a private bus: hands out the sleep inhibitor as the write end of a pipe,
// so the test sees when the holder lets go of it.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind()
    {
        int ends[2];
        // The pipe is non-blocking, so a read while a write end is open returns -1 instead of
        // waiting. Only when every write end is closed does it return 0.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~FakeLogind() override
    {
        ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
    }
    // True once every copy of the inhibitor handed out is closed.
    bool inhibitorReleased() const
    {
        char byte;
        // writeEnd < 0 means our own end is closed, and read returns 0 only once the copy that was
        // handed over is closed as well.
        return writeEnd < 0 && ::read(readEnd, &byte, 1) == 0;
    }

    int readEnd = -1;
    int writeEnd = -1;
    int inhibitCalls = 0;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        ++inhibitCalls;
        lastRequest = QStringList{what, who, why, mode};
        // The descriptor object holds its own copy, which is sent with the reply. Closing ours
        // leaves the receiver as the only holder, so its release shows up here as end of file.
        QDBusUnixFileDescriptor handed(writeEnd); // a copy travels; ours closes now
        if (writeEnd >= 0) {
            ::close(writeEnd);
            writeEnd = -1;
        }
        return handed;
    }

public:
    QStringList lastRequest;
};

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        // The test needs a real bus daemon; without one it is skipped, not failed.
        if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon on this machine";
        m_daemon.setProgram(daemon);
        m_daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address"_s,
                               u"--address=unix:path="_s + m_folder.file(u"bus"_s)});
        m_daemon.start();
        // The daemon prints its address once it listens, so the first line it prints is the
        // address to connect to.
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        ASSERT_FALSE(m_address.isEmpty());
    }
    void TearDown() override
    {
        // Connections are dropped before the daemon dies, so no named connection outlives its bus.
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    QDBusConnection connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // Everything this connection sent before has been routed once the bus answers a call from it.
    static void roundTrip(QDBusConnection& bus)
    {
        // The daemon handles one connection's messages in order. Its reply to GetId therefore
        // comes after every earlier signal from the same sender has been routed or dropped.
        bus.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                u"org.freedesktop.DBus"_s, u"GetId"_s));
    }
    static QDBusMessage prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << start;
        return signal;
    }

private:
    test::TempFolder m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

TEST_F(PrivateBus, SleepAndLidFromTheServicesOnlyAndTheInhibitorIsHeldAcrossTheSleep)
{
    QDBusConnection service = connect(u"services"_s);
    ASSERT_TRUE(service.isConnected());
    FakeLogind logind;
    ASSERT_TRUE(
        service.registerObject(u"/org/freedesktop/login1"_s, &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(u"org.freedesktop.login1"_s));
    ASSERT_TRUE(service.registerService(u"org.freedesktop.UPower"_s));

    PowerEvents power(connect(u"program"_s));
    ASSERT_TRUE(power.IsListening());
    PowerLog log(power);
    // HoldsSleepDelay may turn true only after construction, so the test waits for it before any
    // sleep begins.
    ASSERT_TRUE(test::waitFor([&] { return power.HoldsSleepDelay(); }));
    EXPECT_EQ(logind.lastRequest,
              (QStringList{u"sleep"_s, u"Tellvane"_s, u"Tell the phone that the link ends"_s, u"delay"_s}));

    // Anybody else on the bus may send the same signal: it must not put the program to sleep.
    QDBusConnection stranger = connect(u"stranger"_s);
    stranger.send(prepareForSleep(true));
    // After the round trip the stranger's signal has been handled, so an extra Suspend from it
    // would already be in the log checked below.
    roundTrip(stranger);

    service.send(prepareForSleep(true));
    ASSERT_TRUE(test::waitFor([&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events, std::vector<PowerEvent>{PowerEvent::Suspend});
    // The delay ends as sleep begins, and the fake's pipe then sees the inhibitor closed.
    EXPECT_FALSE(power.HoldsSleepDelay());
    EXPECT_TRUE(test::waitFor([&] { return logind.inhibitorReleased(); })) << "the system may sleep now";

    service.send(prepareForSleep(false));
    QDBusMessage lid = QDBusMessage::createSignal(
        u"/org/freedesktop/UPower"_s, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The arguments are the interface, the changed properties and the invalidated names, the same
    // order HandlePropertiesChanged takes.
    lid << u"org.freedesktop.UPower"_s << QVariantMap{{u"LidIsClosed"_s, true}} << QStringList();
    service.send(lid);
    ASSERT_TRUE(test::waitFor([&] { return log.events.size() >= 3; }));
    EXPECT_EQ(log.events,
              (std::vector<PowerEvent>{PowerEvent::Suspend, PowerEvent::Resume, PowerEvent::LidClosed}));
    // A second Inhibit call shows that the program took the delay again after Resume.
    EXPECT_TRUE(test::waitFor([&] { return logind.inhibitCalls == 2; }))
        << "the inhibitor is taken again on resume";
}

} // namespace
} // namespace tv

#include "SystemEventsTest.moc"
