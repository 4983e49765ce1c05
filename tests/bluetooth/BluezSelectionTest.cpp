// bluemux on a machine where BlueZ answers on the system bus: a private bus stands in for the
// system bus, and a fake org.bluez owns the name but has no adapter. bluemux must pick bluelinux,
// whose start fails with the reason; with a simulated kit installed too, selection goes on to it.
// A process of its own: the D-Bus library reads the system bus address once per process.
#include "device/BluetoothDriver.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

TEST(BluezSelection, OrgBluezOnTheSystemBusSelectsBluelinux)
{
    TempFolder dir;
    const QString address = u"unix:path="_s + dir.file(u"system_bus"_s);
    QProcess daemon;
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s, u"--address="_s + address});
    ASSERT_TRUE(daemon.waitForReadyRead(10000)) << daemon.errorString().toStdString();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
    {
        QDBusConnection bluez = QDBusConnection::connectToBus(address, u"fake-bluez"_s);
        ASSERT_TRUE(bluez.isConnected());
        ASSERT_TRUE(bluez.registerService(u"org.bluez"_s));

        BluetoothDriver driver(binFolder() + u"/libbluemux.so"_s);
        QString error;
        ASSERT_TRUE(driver.Load(&error)) << error.toStdString();
        EXPECT_EQ(driver.CreateServer(false, dir.path()), -5);
        EXPECT_EQ(driver.GetErrorMsg(), u"No Bluetooth adapter was found"_s);
        EXPECT_TRUE(QFile::exists(binFolder() + u"/libbluelinux.so"_s));

        qputenv("TELLVANE_SIM_BLUESOLEIL", dir.file(u"radio"_s).toLocal8Bit());
        EXPECT_EQ(driver.CreateServer(false, dir.path()), 0) << driver.GetErrorMsg().toStdString();
        EXPECT_EQ(driver.GetPort(), 7);
        driver.StopServer();
        qunsetenv("TELLVANE_SIM_BLUESOLEIL");
    }
    QDBusConnection::disconnectFromBus(u"fake-bluez"_s);
    daemon.terminate();
    daemon.waitForFinished(5000);
}
