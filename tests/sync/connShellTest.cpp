// What the main controller does for the connection: the new-message mark on UM_APPLY_RULES, and the
// call an automation client asks for ("call.dat" + "Global\TELLVANECALL") placed on the phone.

#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "app/shell/EngineParts.h"
#include "app/shell/MainController.h"
#include "app/shell/Screen.h"
#include "app/shell/Wiring.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/ConnectionThread.h"
#include "store/MessageList.h"
#include "sync/OutboxAutomation.h"
#include "tests/sync/connSimPhone.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;

namespace {

// Stub screen whose calls do nothing, except that it records the message code of every view
// notice. Tests use this to see which notices the controller passes on to the view.
class QuietScreen : public Screen {
public:
    void SetStatusText(int, const QString&) override {}
    void SetBusy(bool) override {}
    void ShowBalloon(const QString&) override {}
    void SetSyncImage(int) override {}
    void BringToFront() override {}
    void RunJumpCommand(const QString&) override {}
    void ShowMessage(const QString&) override {}
    void ConnectedChanged(bool) override {}
    void ShowIncomingPopup(const QString&, const QString&) override {}
    void StartUsb() override {}
    std::intptr_t HandleViewNotice(Notice& notice) override
    {
        viewNotices << notice.message;
        return 0;
    }
    QList<int> viewNotices;
};

// Each test gets a new installation and a simulated phone paired into it. The controller is built
// on the stub screen and installed as the notice handler. The members must keep this order:
// controller takes screen by reference, so screen is built before it and destroyed after it.
class ConnShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        // The phone is paired before the settings point at its port. An unpaired phone would only
        // ever get the pairing question and never connect.
        phone.TrustIn(dir.path());
        Settings s;
        s.Port = phone.Port();
        s.EnableUSB = true;
        publishSettings(s);
        engineParts() = EngineParts();
        linkState().connected = false;
        linkState().newMessageArrived = false;
        // The controller is the handler, so every notice in these tests runs through its own
        // handling.
        notices().SetHandler(&controller, &controller);
    }
    void TearDown() override
    {
        // Shutdown runs here for every test. That includes the two tests that already called it
        // themselves.
        controller.Shutdown();
        notices().ClearHandler();
        linkState().connected = false;
        deviceLink().Close();
    }

    TempFolder dir;
    SimPhone phone;
    QuietScreen screen;
    MainController controller{screen};
};

TEST_F(ConnShell, AnIncomingMessageMarksTheTrayAndReachesTheView)
{
    Notice rules;
    rules.message = UM_APPLY_RULES;
    rules.wParam = 12;
    rules.payload = MessageRecord();
    // The checks follow Send immediately. They need the controller to set the new-message mark and
    // forward UM_APPLY_RULES to the view within this call.
    notices().Send(std::move(rules));
    EXPECT_TRUE(linkState().newMessageArrived);
    EXPECT_EQ(screen.viewNotices, QList<int>{UM_APPLY_RULES});
}

// AutomationMakeCall returns 1 while not connected, with only the number written, and 0 once
// connected, with the call placed on the phone.
TEST_F(ConnShell, TheCallAnAutomationClientAsksForIsPlaced)
{
    ASSERT_TRUE(phone.Ready());
    deviceLink().SetUsbMode(true);
    controller.StartThreads(false);
    const AutomationFiles files{dir.path(), {}};

    // Not connected: the number is written, nothing is dialled.
    EXPECT_EQ(AutomationMakeCall(files, u"0170111"_s), 1);

    // Connected: the connection thread's poll has opened the link.
    ASSERT_EQ(deviceLink().Poll(), 0);
    // The shared flag and the controller's own state are both set. AutomationMakeCall then sees a
    // connected program.
    linkState().connected = true;
    controller.SetConnected(true);
    EXPECT_EQ(AutomationMakeCall(files, u"0170222"_s), 0);
    // The call reaches the phone asynchronously, so the phone's dump is polled until a call shows
    // up.
    ASSERT_TRUE(tv::test::waitFor([&] { return !phone.Dump().value(u"calls"_s).toArray().isEmpty(); }));
    const QJsonArray calls = phone.Dump().value(u"calls"_s).toArray();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject().value(u"number"_s).toString(), u"0170222"_s);
}

// The 60 s reply limit is longer than the phone's 20 s delay, so the slow reply cannot end by
// timing out. Only the 500 ms quit wait can make Shutdown return in time.
TEST_F(ConnShell, ExitDuringASlowReplyEndsInTimeAndWritesTheLists)
{
    Settings s = currentSettings();
    s.SyncConnect = false;
    publishSettings(s);
    deviceLink().SetUsbMode(true);
    deviceLink().SetReplyLimit(std::chrono::seconds(60));
    WireEngine();
    controller.SetQuitWait(std::chrono::milliseconds(500));
    controller.Create();
    // Passes far apart: the message and the fault below are in place before the next ping.
    connectionThread().SetPause(std::chrono::seconds(5));
    controller.StartThreads(false);
    // OnTimer100 is called in the loop as the main window's timer would be. It is what turns a
    // successful pass into the connected flag.
    ASSERT_TRUE(tv::test::waitFor([&] {
        controller.OnTimer100();
        return linkState().connected.load();
    }));
    // The next ping's reply carries a message and comes 20 s late: when it comes, the worker hands
    // the message to this thread and waits for it.
    ASSERT_TRUE(phone.Control(u"sms\t0151\tAnna\tduring the exit"_s).startsWith(u"OK"_s));
    ASSERT_EQ(phone.Control(u"fault\tlate\t20000"_s), u"OK"_s);
    // The wait ends when the phone's state reports no pending events.
    ASSERT_TRUE(
        tv::test::waitFor([&] { return phone.Control(u"state"_s).contains(u"\"pendingEvents\":0"_s); }));

    QElapsedTimer clock;
    clock.start();
    controller.Shutdown();
    // The 10 s bound is below the 20 s delay, so passing shows Shutdown returned without the
    // reply.
    EXPECT_LT(clock.elapsed(), 10000) << "shutdown must not wait for the phone";
    EXPECT_FALSE(connectionThread().Running());
    EXPECT_TRUE(QFileInfo::exists(store().inbox.Path())) << "the lists are written";
    // The link, its reply limit and the thread's pause are shared by the whole test run. They are
    // put back for the tests that follow.
    deviceLink().Resume();
    deviceLink().SetReplyLimit(DeviceLink::kReplyLimit);
    connectionThread().SetPause(std::chrono::milliseconds(500));
}

TEST_F(ConnShell, ClosingTheLidDuringASlowReplyDoesNotHoldUpTheWindow)
{
    Settings s = currentSettings();
    s.SyncConnect = false;
    publishSettings(s);
    deviceLink().SetUsbMode(true);
    deviceLink().SetReplyLimit(std::chrono::seconds(60));
    WireEngine();
    controller.SetQuitWait(std::chrono::milliseconds(500));
    controller.Create();
    connectionThread().SetPause(std::chrono::seconds(2));
    controller.StartThreads(false);
    ASSERT_TRUE(tv::test::waitFor([&] {
        controller.OnTimer100();
        return linkState().connected.load();
    }));
    const auto lastPing = [&] {
        // mid(3) drops the "OK\t" in front of the JSON state.
        const QByteArray state = phone.Control(u"state"_s).mid(3).toUtf8();
        return QJsonDocument::fromJson(state).object()[u"lastPing"_s].toInt();
    };
    const int before = lastPing();
    ASSERT_EQ(phone.Control(u"fault\tlate\t20000"_s), u"OK"_s);
    // The ping counter moving past its earlier value shows that a ping is now waiting on the 20 s
    // fault.
    ASSERT_TRUE(tv::test::waitFor([&] { return lastPing() != before; })) << "the slow ping is under way";

    QElapsedTimer clock;
    clock.start();
    controller.OnLidClosed();
    // The 5 s bound is well below the 20 s delay, so closing the lid must not wait for that reply.
    EXPECT_LT(clock.elapsed(), 5000) << "the window waited for the phone";
    // Closing the lid leaves the link status at 99, the value the fixtures use for a link that is
    // not running.
    EXPECT_EQ(linkState().linkStatus, 99);
    controller.Shutdown();
    deviceLink().Resume();
    deviceLink().SetReplyLimit(DeviceLink::kReplyLimit);
    connectionThread().SetPause(std::chrono::milliseconds(500));
}

} // namespace
