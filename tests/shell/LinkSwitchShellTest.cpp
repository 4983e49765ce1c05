// The engine as start-up wires it, found by tellvane-phone's Wi-Fi announcement; then the settings
// switch the link to USB and back while it runs, and a save that changes nothing keeps the link.
#include "app/shell/EngineParts.h"
#include "app/shell/HeadlessScreen.h"
#include "app/shell/MainController.h"
#include "app/shell/Wiring.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "tests/sync/connSimPhone.h"

#include <QJsonObject>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;
using tv::test::waitFor;

namespace {

// Binding to port 0 lets the system choose a free UDP port. The port is read back and released
// when the probe is destroyed, then handed to the simulated phone and to the settings.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::Any, 0);
    return probe.localPort();
}

// Members are built in their declared order, so wifiport already holds its free port when the
// phone's arguments are put together. Both the phone and the settings get the same code, 24680.
class LinkSwitchShell : public ::testing::Test {
protected:
    // The installation is pointed at the temporary folder and the phone is made to trust it. The
    // settings record is reset, given the phone's ports and code, and published before the engine
    // is wired, created and its threads started.
    void SetUp() override
    {
        ASSERT_TRUE(phone.Ready());
        tv::test::UseInstallation(dir);
        phone.TrustIn(dir.path());
        SettingsRecord& record = settingsRecord();
        record = SettingsRecord();
        record.Reset();
        record.Port = phone.Port();
        record.wifiport = wifiport;
        record.WifiCode = u"24680"_s;
        record.SyncConnect = false;
        publishSettings(record);
        engineParts() = EngineParts();
        notices().SetHandler(&controller, &controller);
        WireEngine();
        controller.Create();
        controller.StartThreads(false);
    }
    // The shared link state is put back to disconnected, with no host and USB off, so that the
    // next test does not start on this one's link.
    void TearDown() override
    {
        controller.Shutdown();
        notices().ClearHandler();
        engineParts() = EngineParts();
        linkState().connected = false;
        deviceLink().SetHost({});
        deviceLink().SetUsbMode(false);
    }
    int PhoneState(const QString& key)
    {
        // The phone's answer to the state control is parsed as JSON after its first three
        // characters are dropped. A missing key reads as 0.
        return QJsonDocument::fromJson(phone.Control(u"state"_s).mid(3).toUtf8()).object().value(key).toInt();
    }
    // Waits until the phone saw a new connection and the window calls the phone connected.
    bool ReconnectedAfter(int connections)
    {
        // Both conditions have to hold. A higher count on the phone alone does not show that the
        // program has taken the new connection as connected. The wait is bounded at 20 seconds.
        return waitFor([&] { return PhoneState(u"connections"_s) > connections && linkState().connected; },
                       std::chrono::seconds(20));
    }

    quint16 wifiport = FreeUdpPort();
    SimPhone phone{{u"--generate"_s, u"10"_s, u"--wifi-code"_s, u"24680"_s, u"--pc-wifiport"_s,
                    QString::number(wifiport), u"--wifiport"_s, QString::number(wifiport),
                    u"--announce-every"_s, u"200"_s}};
    TempFolder dir;
    HeadlessScreen screen;
    MainController controller{screen};
};

TEST_F(LinkSwitchShell, WifiToUsbAndBackReconnectsEachTimeAndASaveThatChangesNothingKeepsTheLink)
{
    // The first connection has to come from the phone's repeated Wi-Fi announcement, because no
    // host is set beforehand.
    ASSERT_TRUE(ReconnectedAfter(0));
    EXPECT_TRUE(deviceLink().WifiMode());

    // The main view saves the settings on every folder click: the connection stays.
    const int connections = PhoneState(u"connections"_s);
    // The ping count shows that the same link stays alive. More than two new pings with an
    // unchanged connection count means the repeated saves did not reconnect.
    const int pings = PhoneState(u"lastPing"_s);
    for (int i = 0; i < 3; ++i)
        settingsRecord().Save();
    ASSERT_TRUE(waitFor([&] { return PhoneState(u"lastPing"_s) > pings + 2; }));
    EXPECT_EQ(PhoneState(u"connections"_s), connections);

    // Turning USB on and saving has to cause a new connection from the phone, and the link then
    // reports USB and not Wi-Fi.
    settingsRecord().EnableUSB = true;
    settingsRecord().Save();
    ASSERT_TRUE(ReconnectedAfter(connections));
    EXPECT_TRUE(deviceLink().UsbMode());
    EXPECT_FALSE(deviceLink().WifiMode());

    // The count is taken again, so the switch back to Wi-Fi is measured from the USB connection.
    const int usbConnections = PhoneState(u"connections"_s);
    settingsRecord().EnableUSB = false;
    settingsRecord().Save();
    ASSERT_TRUE(ReconnectedAfter(usbConnections));
    EXPECT_TRUE(deviceLink().WifiMode());
    EXPECT_FALSE(deviceLink().UsbMode());
}

} // namespace
