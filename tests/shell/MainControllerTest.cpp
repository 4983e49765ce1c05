/*
 * Tests MainController against a screen that records every call and against engine parts that the
 * tests replace. Status notices on the notice bus reach panes, balloons and the inbox. The 100
 * timer turns link results into connected states and list writes. Power, lid and device events
 * lead to quits and USB checks. Named events from another process save the lists or wake the
 * window. Shutdown serves worker notices and stays bounded when a worker stalls. Each test starts
 * from published default settings, a saveAll that only counts, and a link that is not connected
 * with status 99.
 */
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "app/shell/EngineParts.h"
#include "app/shell/EventThread.h"
#include "app/shell/MainController.h"
#include "app/shell/Screen.h"
#include "app/shell/Wiring.h"
#include "platform/DataPaths.h"
#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "store/Backup.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::TempFolder;

namespace {

// Keeps each screen call in fields that the tests compare. panes holds eight panes, indexed by the
// pane number that the controller passes.
class RecordingScreen : public Screen {
public:
    void SetStatusText(int pane, const QString& text) override { panes[pane] = text; }
    void SetBusy(bool b) override { busy = b; }
    void ShowBalloon(const QString& text) override { balloons << text; }
    void SetSyncImage(int i) override { syncImage = i; }
    void BringToFront() override { ++fronts; }
    void RunJumpCommand(const QString& command) override { jumps << command; }
    void ShowMessage(const QString& text) override { messages << text; }
    void ConnectedChanged(bool c) override { connectedChanges << c; }
    void ShowIncomingPopup(const QString& sender, const QString& text) override { popups << sender + u'|' + text; }
    void StartUsb() override { ++usbStarts; }

    QString panes[8];
    bool busy = false;
    int syncImage = -1;
    int fronts = 0;
    int usbStarts = 0;
    QStringList balloons, jumps, messages, popups;
    QList<bool> connectedChanges;
};

class MainControllerTest : public ::testing::Test {
protected:
    // The controller becomes the bus handler last, after the settings, engine parts, link state
    // and log are in place. saveAll only counts, so the tests can see how often the lists are
    // written.
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        settings = Settings();
        publishSettings(settings);
        engineParts() = EngineParts();
        engineParts().saveAll = [this] {
            ++saves;
            return QStringList();
        };
        LinkState& link = linkState();
        link.connected = false;
        link.linkStatus = 99;
        link.syncState = 1;
        link.linkDropped = false;
        Log().SetBaseFolder(dir.path());
        Log().SetEnabled(true);
        notices().SetHandler(&controller, &controller);
    }
    // Shutdown runs while the controller is still the bus handler, so notices sent during it still
    // reach the screen.
    void TearDown() override
    {
        controller.Shutdown();
        notices().ClearHandler();
        engineParts() = EngineParts();
        Log().SetEnabled(false);
    }
    // Reads the log that the controller writes under the temporary folder, where SetUp pointed the
    // log.
    QString logText() { return QString::fromLatin1(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    TempFolder dir;
    Settings settings;
    RecordingScreen screen;
    MainController controller{screen};
    std::atomic<int> saves{0};
};

} // namespace

// An Info status with an empty text shows Ready in pane 1, and one with a text shows that text.
// Status 2 puts its text in pane 2, and the busy codes switch the busy flag.
TEST_F(MainControllerTest, StatusCodesReachTheirPanesAndBalloons)
{
    NoticeBus& bus = notices();
    bus.SendStatus(status::Info, QString());
    EXPECT_EQ(screen.panes[1], u"Ready"_s);
    bus.SendStatus(status::Info, u"Refusing Wifi: Connections code does not match"_s);
    EXPECT_EQ(screen.panes[1], u"Refusing Wifi: Connections code does not match"_s);
    bus.SendStatus(2, u"12 SMS"_s);
    EXPECT_EQ(screen.panes[2], u"12 SMS"_s);
    bus.SendStatus(status::BusyStart);
    EXPECT_TRUE(screen.busy);
    bus.SendStatus(status::BusyStop);
    EXPECT_FALSE(screen.busy);

    // This notice is built by hand so that it can carry a value in lParam. The Bluetooth port, 7,
    // ends up in the balloon text.
    Notice bt;
    bt.message = UM_STATUS;
    bt.wParam = status::BluetoothEnabled;
    bt.lParam = 7;
    bus.Send(bt);
    bus.SendStatus(status::ConnectionDisabled);
    bus.SendStatus(status::ConnectedWifi, u"192.168.1.20"_s);
    ASSERT_EQ(screen.balloons.size(), 3);
    EXPECT_EQ(screen.balloons[0], u"Bluetooth enabled on port 7"_s);
    EXPECT_EQ(screen.balloons[1], u"Connection disabled"_s);
    EXPECT_TRUE(screen.balloons[2].contains(u"192.168.1.20"_s));

    // The link pane reads the settings record, not the published settings. Bluetooth wins over
    // USB, and with neither enabled the pane shows WiFi.
    struct { bool bt, usb; QString pane; } links[] = {{false, false, u"WiFi"_s}, {false, true, u"USB"_s}, {true, true, u"BT"_s}};
    for (const auto& l : links) {
        // The page changes the record and reports before the sheet saves (publishes) it.
        settingsRecord().EnableBT = l.bt;
        settingsRecord().EnableUSB = l.usb;
        bus.SendStatus(status::LinkPane);
        EXPECT_EQ(screen.panes[5], l.pane);
    }
    // Both flags are cleared again so the record does not carry a link choice into later tests.
    settingsRecord().EnableBT = settingsRecord().EnableUSB = false;
    Notice sync;
    sync.message = UM_STATUS;
    // SyncButtonImage takes the image number from lParam, here 16.
    sync.wParam = status::SyncButtonImage;
    sync.lParam = 16;
    bus.Send(sync);
    EXPECT_EQ(screen.syncImage, 16);
}

TEST_F(MainControllerTest, CodeGuessingOnTheNetworkIsToldInTheBalloonAndTheInbox)
{
    // The count is taken first, so exactly one new inbox record is expected. The record is then
    // found by its text rather than by its position.
    const int before = store().inbox.Count();
    notices().SendStatus(status::CodeGuessing);
    ASSERT_EQ(screen.balloons, QStringList{u"Someone on the network is trying connection codes"_s});
    ASSERT_EQ(store().inbox.Count(), before + 1);
    const std::vector<MessageRecord> inbox = store().inbox.Records();
    const auto notice = std::find_if(inbox.begin(), inbox.end(), [](const MessageRecord& m) {
        return m.Text == u"Someone on the network is trying connection codes"_s;
    });
    ASSERT_NE(notice, inbox.end());
    EXPECT_EQ(notice->Name, u"Administrator"_s);
    EXPECT_TRUE(notice->Flags & flags::Admin);
}

// Only a change of linkStatus changes the connected state. At 0 the controller connects and takes
// enable.lck. At -1 it disconnects, releases the lock, writes every list once and sets syncState
// back to 0.
TEST_F(MainControllerTest, TimerTurnsLinkResultsIntoConnectedStates)
{
    LinkState& link = linkState();
    const QString enableLock = dir.file(u"enable.lck"_s);

    controller.OnTimer100(); // 99 at start: stays disconnected, nothing saved
    EXPECT_FALSE(link.connected);
    EXPECT_EQ(saves, 0);

    link.linkStatus = 0;
    controller.OnTimer100();
    EXPECT_TRUE(link.connected);
    EXPECT_TRUE(LockFile::IsLocked(enableLock)) << "another process must see that we are connected";

    // syncState is set to 1 here, so the test can show that the lost-link path resets it.
    link.linkStatus = -1;
    link.syncState = 1;
    controller.OnTimer100();
    EXPECT_FALSE(link.connected);
    EXPECT_FALSE(LockFile::IsLocked(enableLock));
    EXPECT_EQ(saves, 1) << "a lost phone writes every list";
    EXPECT_EQ(link.syncState, 0) << "the next connection synchronises";
    // A second tick at -1 is not a new loss: no second save, and no third entry in
    // connectedChanges.
    controller.OnTimer100();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(screen.connectedChanges, (QList<bool>{true, false}));
}

// linkStatus stays 0 the whole time, and only linkDropped shows the loss. One tick runs the
// lost-link path, with one save, syncState 0 and the flag cleared. The next tick connects again,
// giving true, false, true.
TEST_F(MainControllerTest, ADropBetweenTwoTicksIsSeenAsALostLink)
{
    LinkState& link = linkState();
    link.linkStatus = 0;
    controller.OnTimer100();
    ASSERT_TRUE(link.connected);
    // The connection thread lost the phone and reconnected before this tick.
    link.syncState = 1;
    link.linkDropped = true;
    controller.OnTimer100();
    EXPECT_EQ(saves, 1) << "the lost-link path ran";
    EXPECT_EQ(link.syncState, 0) << "the next connection synchronises";
    EXPECT_FALSE(link.linkDropped);
    controller.OnTimer100();
    EXPECT_TRUE(link.connected);
    EXPECT_EQ(screen.connectedChanges, (QList<bool>{true, false, true}));
}

TEST_F(MainControllerTest, ALostLinkMakesTheCurrentCountTheBackupReference)
{
    // WireEngine installs the engine's own parts, so saveAll is replaced again afterwards to keep
    // counting.
    WireEngine();
    engineParts().saveAll = [this] {
        ++saves;
        return QStringList();
    };
    // A drop of many messages made the reference stale: every later save would take a snapshot.
    backupBaseline().store(store().InboxAndSentCount() + 500);
    LinkState& link = linkState();
    link.linkStatus = 0;
    controller.OnTimer100();
    link.linkStatus = -1;
    controller.OnTimer100();
    EXPECT_EQ(saves, 1);
    // After the lost link, the backup baseline equals the current inbox and sent count, not the
    // stale value 500 above it.
    EXPECT_EQ(backupBaseline().load(), store().InboxAndSentCount());
}

// A renamed Inbox is saved and then loaded again. The load gives it the name from SystemFolderName
// again, whatever name was stored.
TEST_F(MainControllerTest, SystemFoldersAreNamedInTheLanguageOfTheStart)
{
    WireEngine();
    engineParts().loadLists();
    FolderList& folders = store().folders;
    FolderRecord inbox;
    ASSERT_TRUE(folders.FindById(folder::Inbox, &inbox));
    inbox.Name = u"Name of another language"_s;
    ASSERT_TRUE(folders.Update(inbox));
    ASSERT_TRUE(folders.Save());
    engineParts().loadLists();
    ASSERT_TRUE(folders.FindById(folder::Inbox, &inbox));
    EXPECT_EQ(inbox.Name, SystemFolderName(folder::Inbox));
}

TEST_F(MainControllerTest, JumpCommandIsReadOnceAndCleared)
{
    // The stored command is handed to the screen by the first UM_JUMP_COMMAND and then cleared, so
    // the second one hands over an empty string.
    MainController::StoreJumpCommand(u"0151234"_s);
    notices().Send(UM_JUMP_COMMAND);
    notices().Send(UM_JUMP_COMMAND);
    EXPECT_EQ(screen.jumps, (QStringList{u"0151234"_s, QString()}));
    EXPECT_TRUE(MainController::PeekJumpCommand().isEmpty());
}

// Power event 4 with data 0 is handled as suspend. linkStatus becomes 99 either way, but the quit
// is sent only while connected. Closing the lid does the same.
TEST_F(MainControllerTest, SuspendAndLidSendTheQuitWhileConnected)
{
    int quits = 0;
    engineParts().sendQuit = [&] { ++quits; };
    LinkState& link = linkState();

    controller.OnPowerBroadcast(4, 0); // not connected: no quit, link marked ended
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(link.linkStatus, 99);

    link.connected = true;
    link.linkStatus = 0;
    controller.OnPowerBroadcast(4, 0);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(link.linkStatus, 99);

    link.linkStatus = 0;
    controller.OnLidClosed();
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(link.linkStatus, 99);

    controller.OnPowerBroadcast(10, 3); // another power event: only logged
    EXPECT_EQ(quits, 2);
    // Each path leaves its own line in the log, including the event that is only logged.
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"OnPowerBroadcast:4 0"_s));
    EXPECT_TRUE(log.contains(u"Enter Suspend"_s));
    EXPECT_TRUE(log.contains(u"CMD_QUIT"_s));
    EXPECT_TRUE(log.contains(u"Lid down"_s));
    EXPECT_TRUE(log.contains(u"OnPowerBroadcast:10 3"_s));
    // connected is cleared so that the shared link state does not reach TearDown or the next test
    // as connected.
    link.connected = false;
}

// Create makes the power and device sources. Injected events go through the same paths as the
// direct calls, so a lid closing while connected sends one quit and sets linkStatus to 99.
TEST_F(MainControllerTest, SystemSourcesReachTheHandlers)
{
    int quits = 0, checks = 0;
    engineParts().sendQuit = [&] { ++quits; };
    engineParts().usbCheck = [&] { ++checks; };
    controller.Create();
    ASSERT_NE(controller.Power(), nullptr);
    linkState().connected = true;
    controller.Power()->Inject(PowerEvent::LidClosed);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(linkState().linkStatus, 99);
    linkState().connected = false;

    settings.EnableUSB = true;
    publishSettings(settings);
    // With USB enabled in the published settings, the injected add is logged with code 32768 and
    // leads to exactly one USB check. The check comes later, hence the wait.
    controller.Devices()->Inject(u"add"_s, u"/devices/usb1/1-1"_s);
    EXPECT_TRUE(logText().contains(u"OnDeviceChange:32768"_s)) << logText().toStdString();
    ASSERT_TRUE(tv::test::waitFor([&] { return checks == 1; })) << "one check after the burst settles";
}

// After a device change is logged, a tick of the 102 timer, called directly here, yields exactly
// one USB check.
TEST_F(MainControllerTest, DeviceChangesLeadToOneUsbCheck)
{
    int checks = 0;
    engineParts().usbCheck = [&] { ++checks; };
    controller.OnDeviceChange(7);
    EXPECT_TRUE(logText().contains(u"OnDeviceChange:7"_s));
    controller.OnTimer102();
    EXPECT_EQ(checks, 1);
}

// Without USB in the published settings, StartThreads does not open the USB start. A second
// controller on the same screen, started after USB is enabled, opens it once.
TEST_F(MainControllerTest, UsbChosenOpensTheUsbStartAndShutdownStopsTheLinks)
{
    int stops = 0;
    engineParts().stopLinks = [&] { ++stops; };
    controller.StartThreads(false);
    EXPECT_EQ(screen.usbStarts, 0);
    controller.Shutdown();
    EXPECT_EQ(stops, 1);

    settings.EnableUSB = true;
    publishSettings(settings);
    MainController usb(screen);
    usb.StartThreads(false);
    EXPECT_EQ(screen.usbStarts, 1);
}

// The client pulses the event and waits, bounded by 5000, for the program's answer. One save
// answers the pulse, and shutdown adds two more.
TEST_F(MainControllerTest, SaveEventFromAnotherProcessWritesTheListsAndReleasesTheClient)
{
    controller.StartThreads(false);
    // What an automation client does: set, reset, then wait for the program's answer.
    NamedEvent client(u"Global\\TELLVANE"_s);
    ASSERT_TRUE(client.IsValid());
    quint32 ticket = client.Pulse();
    EXPECT_EQ(client.Wait(5000, &ticket), NamedEvent::Signalled);
    EXPECT_EQ(saves, 1);
    controller.Shutdown();
    EXPECT_EQ(saves, 3) << "shutdown writes the lists before and after the stop";
}

// The wake thread works on its own, so the test waits for the jump to arrive. One wake brings the
// window to the front once and runs the command stored beforehand.
TEST_F(MainControllerTest, WakeEventBringsTheWindowAndRunsTheHandedCommand)
{
    controller.StartThreads(false);
    MainController::StoreJumpCommand(u"/New"_s);
    NamedEvent wake(u"Global\\TELLVANEWAKE"_s);
    wake.Set();
    ASSERT_TRUE(tv::test::waitFor([&] { return !screen.jumps.isEmpty(); }));
    EXPECT_EQ(screen.fronts, 1);
    EXPECT_EQ(screen.jumps, QStringList{u"/New"_s});
    EXPECT_FALSE(wake.IsSet()) << "the wake thread resets the event";
}

// The fake connection loops while runConnection is set, so Shutdown has to clear it and then join.
// The loop's last SendStatus reaches pane 1, which shows that the shutdown kept serving notices
// while it waited.
TEST_F(MainControllerTest, ShutdownWaitsForTheConnectionThreadWhileServingItsNotifications)
{
    std::atomic<bool> running{true};
    std::thread connection;
    engineParts().startConnection = [&] {
        // The thread captures locals by reference. It is safe here only because joinConnection
        // joins it before the test returns.
        connection = std::thread([&] {
            while (linkState().runConnection)
                QThread::msleep(5);
            // Its last pass still talks to the window: must not dead-lock with the shutdown.
            notices().SendStatus(status::Info, u"last pass"_s);
            running = false;
        });
    };
    engineParts().connectionRunning = [&] { return running.load(); };
    engineParts().joinConnection = [&] { connection.join(); };
    controller.StartThreads(false);
    controller.Shutdown();
    EXPECT_FALSE(running);
    EXPECT_EQ(screen.panes[1], u"last pass"_s);
    EXPECT_EQ(saves, 2) << "once before the stop, once after the last pass";
    EXPECT_FALSE(controller.LeftThreadsRunning());
}

// A worker stuck in the phone's reply, released only later, must not hold the shutdown: the lists
// are written first, every wait is bounded, and the stuck worker is left behind. A watchdog
// releases it if the shutdown waits anyway, so that the test fails instead of hanging.
TEST_F(MainControllerTest, ShutdownIsBoundedWhenTheConnectionStallsMidReply)
{
    // release frees the stalled worker; watchdogFired records whether the watchdog had to do it.
    // running and joined let the test follow the worker after the shutdown.
    std::atomic<bool> release{false}, watchdogFired{false}, running{true}, joined{false};
    std::thread connection;
    engineParts().startConnection = [&] {
        connection = std::thread([&] {
            while (!release)
                QThread::msleep(5); // the phone's reply that does not come; the cut does not help
            // If the watchdog freed the worker, it sends no notice, so that a hung shutdown is not
            // also held by a blocked notice.
            if (!watchdogFired) notices().SendStatus(status::Info, u"late answer"_s);
            running = false;
        });
    };
    engineParts().connectionRunning = [&] { return running.load(); };
    // The interrupt does nothing, so only release can end the worker's wait.
    engineParts().interruptConnection = [] {};
    engineParts().joinConnection = [&] {
        connection.join();
        joined = true;
    };
    std::thread watchdog([&] {
        // 600 steps of 50 ms give the shutdown about 30 seconds before the watchdog frees the
        // worker.
        for (int i = 0; i < 600 && !release; ++i)
            QThread::msleep(50);
        if (!release) {
            watchdogFired = true;
            release = true;
        }
    });
    // The quit wait is cut to 100 ms, far shorter than the watchdog's limit. The test expects
    // Shutdown to give up on the worker within it.
    controller.SetQuitWait(std::chrono::milliseconds(100));
    controller.StartThreads(false);
    controller.Shutdown();
    // Read before release is set, so it tells whether the watchdog fired while Shutdown was still
    // running.
    const bool firedDuringShutdown = watchdogFired;
    release = true;
    watchdog.join();
    EXPECT_FALSE(firedDuringShutdown) << "the shutdown waited for the stalled worker";
    // The worker was still stuck when Shutdown returned, so the controller reports that threads
    // were left running.
    EXPECT_TRUE(controller.LeftThreadsRunning());
    EXPECT_GE(saves, 2) << "written before and after the stop";
    // The late worker's notice is still served by whoever runs the events next; then it ends.
    ASSERT_TRUE(tv::test::waitFor([&] { return joined.load(); }));
}

// A worker that the joins wait for (a rule's mail) posts a blocking notice while the shutdown
// joins: it must be served, not dead-lock.
TEST_F(MainControllerTest, ShutdownServesAWorkerThatReportsWhileItIsJoined)
{
    // served is shared by pointer because the reporting thread may be detached and outlive this
    // test's locals.
    std::atomic<bool> watchdogFired{false}, done{false};
    auto served = std::make_shared<std::atomic<bool>>(false);
    std::thread mail;
    // No connection worker runs. The join that Shutdown makes through joinConnection starts the
    // mail worker and waits for it inside that join.
    engineParts().connectionRunning = [] { return false; };
    engineParts().joinConnection = [&] {
        mail = std::thread([&] {
            // Blocks until the main thread serves it; the mail gives up when the watchdog fires.
            std::thread report([served] {
                notices().SendStatus(status::Info, u"mail failed"_s);
                *served = true;
            });
            // The mail worker waits at most about 30 seconds for the report to be served.
            // Otherwise it records that the watchdog fired and detaches the reporter.
            for (int i = 0; i < 600 && !*served; ++i)
                QThread::msleep(50);
            watchdogFired = !*served;
            report.detach();
        });
        mail.join();
        done = true;
    };
    // The 60-second quit wait is longer than the mail worker's own limit, so a dead-lock would
    // show up as watchdogFired rather than as the shutdown giving up.
    controller.SetQuitWait(std::chrono::seconds(60));
    controller.StartThreads(false);
    controller.Shutdown();
    EXPECT_TRUE(done);
    EXPECT_FALSE(watchdogFired) << "the report waited for a main thread that did not listen";
    EXPECT_EQ(screen.panes[1], u"mail failed"_s);
    EXPECT_FALSE(controller.LeftThreadsRunning());
}

TEST_F(MainControllerTest, WelcomeNoticeOnlyWithTrayMessages)
{
    // The welcome popup needs TrayMessage in the published settings. The screen records it as
    // sender and text joined by |.
    controller.OnTimer101();
    EXPECT_TRUE(screen.popups.isEmpty());
    settings.TrayMessage = true;
    publishSettings(settings);
    controller.OnTimer101();
    EXPECT_EQ(screen.popups, QStringList{u"Administrator|Welcome to Tellvane!"_s});
}

// A thread of the program has its own signal stack from its first moment, so that a stack overflow
// there still gives a crash report.
TEST_F(MainControllerTest, EventThreadsRunOnAPreparedSignalStack)
{
    std::atomic<int> prepared{-1};
    // The body reads its alternate signal stack. SS_DISABLE set gives 0, no prepared stack.
    // Otherwise it gives 1. -1 means the body never ran.
    EventThread thread(u"TELLVANETESTSTACK"_s, [&prepared](NamedEvent& event) {
        stack_t current{};
        sigaltstack(nullptr, &current);
        prepared = (current.ss_flags & SS_DISABLE) ? 0 : 1;
        // The body resets the event itself, as the wake thread does.
        event.Reset();
    });
    ASSERT_TRUE(thread.Start());
    NamedEvent signal(u"TELLVANETESTSTACK"_s);
    signal.Set();
    EXPECT_TRUE(tv::test::waitFor([&prepared] { return prepared.load() != -1; }));
    // The thread is stopped before the value is checked. The wait above has already seen the body
    // run, or the check fails on -1.
    thread.Stop();
    EXPECT_EQ(prepared.load(), 1);
}
