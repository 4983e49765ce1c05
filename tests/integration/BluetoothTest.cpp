// Tellvane --headless with Bluetooth chosen: bluemux picks a simulated kit (BlueSoleil's, then
// Widcomm's), and tellvane-phone --bluetooth connects to it; the first synchronisation runs over the
// Bluetooth frame, and the end of the program stops the server.

#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>
#include <signal.h>

using namespace Qt::StringLiterals;
using tv::test::SimPhone;
using tv::test::TempFolder;
using tv::test::waitFor;

namespace {

// Asks tellvanectl for folder 1 as JSON and counts its entries; output that is not a JSON array
// counts as 0.
int InboxSize(const TempFolder& dir)
{
    QProcess ctl;
    ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
              {u"messages"_s, u"1"_s, u"--json"_s, u"--data-dir"_s, dir.path()});
    ctl.waitForFinished(30000);
    return int(QJsonDocument::fromJson(ctl.readAllStandardOutput()).array().size());
}

struct Kit {
    const char16_t* variable; // installs the simulated kit
    const char16_t* log;      // the back end's log
    const char16_t* stopLine; // its last line at StopServer, if it writes one
};

class BluetoothIntegration : public ::testing::TestWithParam<Kit> {};

} // namespace

TEST_P(BluetoothIntegration, ChosenInTheSettingsConnectsSynchronisesAndStopsAtTheEnd)
{
    TempFolder dir;
    const QString radio = dir.file(u"radio"_s);
    // Bluetooth chosen, the log on and the guide off, so the program connects without waiting for
    // a user.
    tv::test::writeFile(dir.file(u"Tellvane.ini"_s),
                        QByteArray("[settings]\nEnableBT=1\nEnableLogging=1\nShowGuide=0\nPort=1\n"));
    // The simulated phone with 40 generated messages, reachable over Bluetooth through the radio
    // file.
    SimPhone phone{{u"--generate"_s, u"40"_s, u"--seed"_s, u"7"_s, u"--bluetooth"_s, radio}};
    ASSERT_TRUE(phone.Ready());
    const int onPhone = [&] {
        int n = 0;
        for (const QJsonValue& m : phone.Dump().value(u"messages"_s).toArray())
            n += m.toObject().value(u"folder"_s).toInt() == 1;
        return n;
    }();
    ASSERT_GT(onPhone, 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The kit's variable names the same radio file the phone uses, which joins the two.
    env.insert(QString::fromUtf16(GetParam().variable), radio);
    // A system bus address that leads nowhere, so the program cannot reach the machine's bus.
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/system_bus"_s);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(program.waitForStarted());

    const auto log = [&] {
        return QString::fromLatin1(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s)));
    };
    const auto driverLog = [&] {
        return QString::fromLatin1(
            tv::test::readFile(dir.file(u"logs/"_s + QString::fromUtf16(GetParam().log))));
    };
    // Synchronised once the program's inbox holds as many messages as folder 1 of the phone; on a
    // timeout the program's log is shown.
    ASSERT_TRUE(waitFor([&] { return InboxSize(dir) == onPhone; }, std::chrono::seconds(60)))
        << log().toStdString();
    // This line in the back end's log shows that the synchronisation ran over the Bluetooth frame.
    EXPECT_TRUE(driverLog().contains(u"BT Recv:OK"_s));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    // Only the first kit writes a last line at StopServer; the second's is nullptr, so its stop is
    // not checked here.
    if (GetParam().stopLine) {
        EXPECT_TRUE(driverLog().contains(QString::fromUtf16(GetParam().stopLine)))
            << driverLog().toStdString();
    }
    EXPECT_TRUE(log().contains(u"CMD_QUIT"_s));
}

// Each kit runs the test once, named bluetide or bluewave by its position in the list.
INSTANTIATE_TEST_SUITE_P(
    Kits, BluetoothIntegration,
    ::testing::Values(Kit{u"TELLVANE_SIM_BLUESOLEIL", u"bluetide.txt", u"BT StopServer ut"},
                      Kit{u"TELLVANE_SIM_WIDCOMM", u"bluewave.txt", nullptr}),
    [](const auto& info) { return std::string(info.index == 0 ? "bluetide" : "bluewave"); });
