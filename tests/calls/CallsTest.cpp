// Calls from tellvane-phone's control channel ("ring", "take", "end") through the connection thread
// to the call window and the notification window, and "Make a Call".
#include "app/shell/MainController.h"
#include "app/shell/Screen.h"
#include "app/window/IncomingAlerts.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "rules/AnswerGuard.h"
#include "rules/AutoReply.h"
#include "rules/RuleEngine.h"
#include "store/Store.h"
#include "sync/ConnectionHooks.h"
#include "sync/ConnectionThread.h"
#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"
#include "ui/call/CallCommands.h"
#include "ui/call/CallDialog.h"
#include "ui/call/CallTracker.h"
#include "ui/call/CallWindow.h"
#include "ui/notify/NotificationManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;

namespace {

// The main window's part in the notices: the alerts see what the connection thread sends.
class AlertsHandler : public QObject, public NoticeHandler {
public:
    // Stands in for the main window: it keeps the alerts it forwards to by reference, so the
    // alerts must outlive it.
    explicit AlertsHandler(IncomingAlerts& alerts) : m_alerts(alerts) {}
    // Records the wParam of every call-state notice in arrival order, then passes every notice on
    // to the alerts. It always returns 0.
    std::intptr_t HandleNotice(Notice& n) override
    {
        if (n.message == UM_CALL_STATE) codes << int(n.wParam);
        m_alerts.Handle(n);
        return 0;
    }
    // Tests read the last code, or look for a code anywhere in the sequence.
    QList<int> codes;

private:
    IncomingAlerts& m_alerts;
};

// Each test starts with tellvane-phone's simulator linked over USB, one contact, and call notices
// going to AlertsHandler. The connection thread only advances when a test calls pass().
class Calls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(phone.Ready());
        tv::test::UseInstallation(dir);
        phone.TrustIn(dir.path());
        SettingsRecord& s = settingsRecord();
        // Assigning through the Settings base resets only the Settings part of the record to
        // defaults. Any members SettingsRecord adds keep their values.
        static_cast<Settings&>(s) = Settings();
        s.Port = phone.Port();
        s.EnableUSB = true;
        publishSettings(s);
        contactList().Clear();
        // The contact every ring from +4915112345 resolves to, with name and company.
        contactList().Add(u"Anna Berg"_s, u"+4915112345"_s, u"Berg & Partner"_s, QString(), Mobile, true,
                          false);
        LinkState& link = linkState();
        link.connected = false;
        // Any non-zero status keeps the loop below running until the connection thread reports 0.
        link.linkStatus = 99;
        link.syncState = 1;
        link.runConnection = true;
        connectionHooks() = ConnectionHooks();
        DeviceLink& device = deviceLink();
        device.Close();
        device.SetUsbMode(true);
        // Gives the simulator five seconds per reply, so slow passes do not end an exchange early.
        device.SetReplyLimit(std::chrono::seconds(5));
        notices().SetHandler(&handler, &handler);
        // At most five passes. The assertion after the loop stops the test if the link is still
        // not up.
        for (int i = 0; i < 5 && link.linkStatus != 0; ++i)
            connectionThread().RunPass();
        ASSERT_EQ(link.linkStatus, 0);
        // Set by the test itself, so later commands see a connected phone.
        link.connected = true;
    }
    void TearDown() override
    {
        // Call commands run on the global thread pool. TearDown waits for them and delivers their
        // queued results before the link is taken down.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        linkState().connected = false;
        callTracker().Tick(); // a call left over is over without a phone
        notices().ClearHandler();
        // Tests may replace the command sink, so TearDown puts back the one that drives the
        // device.
        callCommandSink() = DeviceCallCommandSink();
        deviceLink().Close();
        linkState().runConnection = false;
        linkState().connected = false;
    }
    // One pass of the connection thread. Tests step it by hand, so each state the phone reports
    // arrives at a known point.
    void pass() { connectionThread().RunPass(); }
    QString phoneCall()
    {
        const QString reply = phone.Control(u"state"_s);
        // The first three characters of the reply precede the JSON and are skipped. The "call"
        // field comes back as an empty string when it is absent.
        return QJsonDocument::fromJson(reply.mid(3).toUtf8()).object().value(u"call"_s).toString();
    }

    SimPhone phone;
    tv::test::TempFolder dir;
    // owner, then alerts, then handler: each is built on the one before, and members are destroyed
    // in reverse.
    QWidget owner;
    IncomingAlerts alerts{&owner};
    AlertsHandler handler{alerts};
};

} // namespace

TEST_F(Calls, ARingShowsTheContactAndHangUpEndsTheCallOnThePhone)
{
    pass();
    // The simulator accepts the ring; the next pass carries it to the call window.
    ASSERT_EQ(phone.Control(u"ring\t+4915112345"_s), u"OK"_s);
    pass();
    CCall& window = alerts.CallWindow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.DisplayName(), u"Anna Berg"_s);
    EXPECT_EQ(window.Company(), u"Berg & Partner"_s);
    EXPECT_EQ(window.Number(), u"+4915112345"_s);
    EXPECT_FALSE(window.Picture().isNull());
    // The window shows without taking focus away from whatever is active.
    EXPECT_FALSE(window.isActiveWindow());

    // The command runs on a worker: the click returns at once and hides the window.
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.HangUpArea().center());
    // The window hides before the worker has sent the hang-up.
    EXPECT_FALSE(window.isVisible());
    QThreadPool::globalInstance()->waitForDone();
    // Two passes for the phone's call state to reach the notices after the hang-up.
    pass();
    pass();
    EXPECT_EQ(phoneCall(), u"idle"_s);
    EXPECT_TRUE(handler.codes.endsWith(4));
    EXPECT_TRUE(handler.codes.contains(2)); // rejected: ended, not missed
    // A call ended from here gives no missed-call entry.
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());
    EXPECT_FALSE(window.isVisible());

    ASSERT_EQ(phone.Control(u"ring\t0170999"_s), u"OK"_s);
    pass();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.DisplayName(), u"0170999"_s); // no contact: the number, no company
    EXPECT_TRUE(window.Company().isEmpty());
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.AnswerArea().center());
    QThreadPool::globalInstance()->waitForDone();
    // The answer reached the phone before the next pass.
    EXPECT_EQ(phoneCall(), u"active\t0170999"_s);
    pass();
    EXPECT_EQ(handler.codes.last(), 2);

    // Without a phone the buttons only hide the window.
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    ASSERT_EQ(phone.Control(u"ring\t0170999"_s), u"OK"_s);
    pass();
    ASSERT_TRUE(window.isVisible());
    // The answer click must find the link down: it only hides the window, and the phone keeps
    // ringing.
    linkState().connected = false;
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.AnswerArea().center());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(phoneCall(), u"ringing\t0170999"_s);
    linkState().connected = true;
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
}

TEST_F(Calls, AnAnsweredCallStaysShownWithItsRunningTimeUntilItEnds)
{
    pass();
    ASSERT_EQ(phone.Control(u"ring\t+4915112345"_s), u"OK"_s);
    pass();
    CCall& window = alerts.CallWindow();
    ASSERT_TRUE(window.isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.AnswerArea().center());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the command's result
    EXPECT_EQ(phoneCall(), u"active\t+4915112345"_s);
    for (int i = 0; i < 4; ++i) // the phone's "taken", then "no call" with every ping
        pass();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.ShowsCallInProgress());
    EXPECT_EQ(window.DisplayName(), u"Anna Berg"_s);
    // The running time is shown, so far under ten seconds.
    EXPECT_TRUE(window.StatusText().startsWith(u"In call 0:0"_s)) << window.StatusText().toStdString();
    // Once answered, the window offers no answer button.
    EXPECT_TRUE(window.AnswerArea().isNull());
    // Painting the in-call state must not fail.
    window.grab();

    // Hang up on the PC ends the call on the phone, and the window goes.
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.HangUpArea().center());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(phoneCall(), u"idle"_s);
    EXPECT_FALSE(window.isVisible());
    pass();
    pass();
    // Later passes do not bring the window back.
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(callTracker().InCall());

    // Answered, then ended on the phone: its "XXX" ends the call here too.
    ASSERT_EQ(phone.Control(u"ring\t0170999"_s), u"OK"_s);
    pass();
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.AnswerArea().center());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pass();
    pass();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    // The simulator's "end" closes the call here without a click.
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(callTracker().InCall());
}

TEST_F(Calls, APlacedCallKeepsHangUpUntilThePhoneReportsItsEnd)
{
    pass();
    // The dialog comes from the same alerts object that owns the call window, so both show the
    // same call.
    CCallDlg& dialog = alerts.CallDialog();
    dialog.SetInitialNumber(u"0170999"_s);
    dialog.Prepare();
    ASSERT_TRUE(dialog.CallButton()->isEnabled());
    dialog.CallButton()->click();
    EXPECT_FALSE(dialog.CallButton()->isEnabled()) << "one click places the call";
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(phoneCall(), u"active\t0170999"_s);
    for (int i = 0; i < 3; ++i)
        pass();
    // The phone keeps reporting "no call" during the placed call, yet the dialog and window stay
    // in call.
    EXPECT_EQ(handler.codes.last(), 4); // the phone says "no call" while it is in the call
    EXPECT_TRUE(dialog.HangUpButton()->isEnabled());
    EXPECT_FALSE(dialog.CallButton()->isEnabled());
    EXPECT_TRUE(alerts.CallWindow().isVisible());
    EXPECT_TRUE(alerts.CallWindow().ShowsCallInProgress());
    EXPECT_EQ(alerts.CallWindow().Number(), u"0170999"_s);

    // Only the phone's end of the call resets both buttons and hides the call window.
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    EXPECT_FALSE(dialog.HangUpButton()->isEnabled());
    EXPECT_TRUE(dialog.CallButton()->isEnabled());
    EXPECT_FALSE(alerts.CallWindow().isVisible());

    // A call the phone refuses is not shown as placed, and the dialog says why.
    ASSERT_EQ(phone.Control(u"fault\trefuse"_s), u"OK"_s);
    dialog.CallButton()->click();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.CallButton()->isEnabled());
    EXPECT_FALSE(dialog.HangUpButton()->isEnabled());
    EXPECT_EQ(dialog.Hint(), u"The phone did not place the call. Refused by the phone"_s);
    EXPECT_FALSE(alerts.CallWindow().isVisible());
    EXPECT_EQ(phoneCall(), u"idle"_s);
}

TEST_F(Calls, ATakenCallHidesTheWindowAndAMissedOneGivesOneEntryPerNumber)
{
    pass();
    ASSERT_EQ(phone.Control(u"ring\t+4915112345"_s), u"OK"_s);
    pass();
    ASSERT_TRUE(alerts.CallWindow().isVisible());
    // Answered on the phone, so the window hides and the later end gives no missed-call entry.
    ASSERT_EQ(phone.Control(u"take"_s), u"OK"_s);
    pass();
    EXPECT_FALSE(alerts.CallWindow().isVisible());
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());

    // Each of these rings ends unanswered, so each one counts as a missed call. Entries are kept
    // per number: Anna's three calls fold into one entry with a count, and the unknown number gets
    // its own.
    for (const QString& number : {u"+4915112345"_s, u"+4915112345"_s, u"+4915112345"_s, u"0170999"_s}) {
        ASSERT_EQ(phone.Control(u"ring\t"_s + number), u"OK"_s);
        pass();
        ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
        pass();
        EXPECT_FALSE(alerts.CallWindow().isVisible());
    }
    const QList<CNotificationPanel*> entries = alerts.Panel().Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->TitleText(), u"Anna Berg (3)"_s);
    EXPECT_EQ(entries[0]->Text(), u"Missed Call"_s);
    EXPECT_EQ(entries[1]->TitleText(), u"0170999"_s);
    EXPECT_TRUE(alerts.Panel().isVisible());
}

TEST_F(Calls, WithoutShowIncomingCallsARingShowsNothingButAMissedCallStillGivesAnEntry)
{
    Settings s = currentSettings();
    // Without this setting a ring shows no call window, yet the missed call is still recorded.
    s.ShowIncomingCalls = false;
    publishSettings(s);
    pass();
    ASSERT_EQ(phone.Control(u"ring\t+4915112345"_s), u"OK"_s);
    pass();
    EXPECT_FALSE(alerts.CallWindow().isVisible());
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    EXPECT_EQ(alerts.Panel().Entries().size(), 1);
}

TEST_F(Calls, AHugeNumberStaysInAWindowNarrowerThanTheScreen)
{
    pass();
    // Ten thousand digits. The window must keep the whole number but stay no wider than 500
    // pixels.
    const QString huge(10000, u'7');
    ASSERT_EQ(phone.Control(u"ring\t"_s + huge), u"OK"_s);
    pass();
    CCall& window = alerts.CallWindow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.Number(), huge);
    EXPECT_LE(window.width(), 500);
    window.grab(); // paints without trouble
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    EXPECT_FALSE(window.isVisible());
}

// The program's own order: the main controller sees every notice first and hands the views theirs.
TEST_F(Calls, AMissedCallIsAnsweredOnceByTheAutoReplyAndATakenOneNot)
{
    // Every method does nothing except HandleViewNotice, which forwards to the alerts. That way
    // the controller decides which notices reach the views.
    struct AlertsScreen : Screen {
        explicit AlertsScreen(IncomingAlerts& a) : alerts(a) {}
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
        std::intptr_t HandleViewNotice(Notice& n) override
        {
            alerts.Handle(n);
            return 0;
        }
        IncomingAlerts& alerts;
    } screen{alerts};
    // The controller now receives every notice before the alerts do, as in the program.
    MainController controller(screen);
    notices().SetHandler(&controller, &controller);
    Settings s = currentSettings();
    // Auto-reply is on for calls; the 10 goes into the flags as it stands.
    s.AutoReplyFlags = autoreply::MakeFlags(autoreply::AnswerCalls, 10);
    s.AutoReplyPhone = u"Busy, I call back"_s;
    publishSettings(s);
    // Cleared so that replies from earlier tests cannot suppress this one.
    answerGuard().Clear();
    autoReply().SetActive(true);
    // The real actions are saved and put back at the end, so the recording lambda does not outlive
    // the test.
    const RuleActions saved = ruleActions();
    QStringList replies;
    // Records each reply as "to|text|replyTo" and reports it as sent by returning 1.
    ruleActions().send = [&](const QString& to, const QString& text, std::int32_t replyTo) {
        replies << u"%1|%2|%3"_s.arg(to, text).arg(replyTo);
        return 1;
    };

    pass();
    ASSERT_EQ(phone.Control(u"ring\t0170999"_s), u"OK"_s);
    pass();
    ASSERT_EQ(phone.Control(u"take"_s), u"OK"_s);
    pass();
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    // A call taken on the phone is not missed, so no reply goes out.
    EXPECT_TRUE(replies.isEmpty());

    ASSERT_EQ(phone.Control(u"ring\t+4915112345"_s), u"OK"_s);
    pass();
    EXPECT_TRUE(alerts.CallWindow().isVisible());
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    pass();
    pass(); // the idle pings after it
    pass();
    EXPECT_FALSE(alerts.CallWindow().isVisible());
    ASSERT_EQ(alerts.Panel().Entries().size(), 1);
    // The single entry counts this one missed call.
    EXPECT_EQ(alerts.Panel().Entries()[0]->Count(), 1);
    ASSERT_EQ(replies.size(), 1);
    // -1: the reply answers no stored message.
    EXPECT_TRUE(replies[0].endsWith(u"|Busy, I call back|-1"_s)) << replies[0].toStdString();
    // The recipient text holds both the contact's name and the number.
    EXPECT_TRUE(replies[0].contains(u"+4915112345"_s) && replies[0].contains(u"Anna Berg"_s));

    ruleActions() = saved;
    autoReply().SetActive(false);
    answerGuard().Clear();
    // Hands the notices back to the fixture's handler for TearDown.
    notices().SetHandler(&handler, &handler);
}

// States that do not follow the rules (as a faulty phone or a lost ping may give them) and a ring
// without a number: the window is never left on screen and nothing breaks.
TEST(CallStates, OutOfOrderStatesNeverLeaveTheWindowOnScreen)
{
    tv::test::TempFolder dir;
    tv::test::UseInstallation(dir);
    publishSettings(Settings());
    QWidget owner;
    IncomingAlerts alerts(&owner);
    // One case: the call-state codes delivered in order, then whether the call window must be
    // shown and how many entries the panel must hold.
    struct Case {
        QList<int> codes;
        bool visible;
        int entries;
    };
    const QList<Case> cases = {
        {{2, 1}, true, 0},     {{2, 1, 2}, false, 0}, {{3, 3}, false, 1},     {{1, 1, 4}, false, 0},
        {{4, 4, 4}, false, 0}, {{1, 3, 3}, false, 1}, {{0, 7, -1}, false, 0},
    };
    for (const Case& c : cases) {
        // Clearing the panel here and hiding the window after each case gives every case a fresh
        // start.
        alerts.Panel().CloseAll();
        for (int code : c.codes) {
            Notice n;
            n.message = UM_CALL_STATE;
            n.wParam = code;
            alerts.Handle(n);
        }
        // The message names the case only by its number of codes.
        EXPECT_EQ(alerts.CallWindow().isVisible(), c.visible) << c.codes.size();
        EXPECT_EQ(alerts.Panel().Entries().size(), c.entries);
        alerts.CallWindow().hide();
    }
}

TEST(CallWindow, APictureThatIsNoImageGivesTheDefaultPicture)
{
    tv::test::TempFolder dir;
    tv::test::UseInstallation(dir);
    contactList().Clear();
    const int id = contactList().Add(u"Ben"_s, u"0170"_s, QString(), QString(), Mobile, true, false);
    QDir().mkpath(ContactPicturesFolder());
    // A picture file named after the contact's id, holding bytes that are not an image.
    QFile bad(ContactPicturesFolder() + u"/%1.jpg"_s.arg(id));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a picture");
    bad.close();
    CCall window;
    window.ShowCaller(u"0170"_s);
    EXPECT_EQ(window.DisplayName(), u"Ben"_s);
    // The unreadable file gives way to a default picture of 48 by 48.
    EXPECT_EQ(window.Picture().size(), QSize(48, 48));
    window.hide();
    contactList().Clear();
}

TEST(MakeACall, ButtonsFollowTheFieldAndTheCallState)
{
    tv::test::TempFolder dir;
    tv::test::UseInstallation(dir);
    publishSettings(Settings());
    contactList().Clear();
    contactList().Add(u"Anna Berg"_s, u"+4912345"_s, QString(), QString(), Mobile, true, false);
    contactList().Add(u"Ben Ox"_s, u"0170"_s, QString(), QString(), Mobile, true, false);
    QList<std::pair<CallCommand, QString>> sent;
    // The phone takes every command, as tellvane-phone does with a number to call.
    callCommandSink() = [&](CallCommand c, const QString& number, CallCommandDone done) {
        sent.append({c, number});
        if (done) done(c == CallCommand::Call && number.isEmpty() ? 1 : 0, u"No number to call"_s);
    };

    CCallDlg dialog;
    dialog.SetInitialNumber(u"0170"_s);
    dialog.Prepare();
    EXPECT_EQ(dialog.NumberField()->text(), u"0170"_s);
    EXPECT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->currentRow(), 1); // Ben, whose number is exactly the initial one
    EXPECT_TRUE(dialog.CallButton()->isEnabled());
    EXPECT_FALSE(dialog.HangUpButton()->isEnabled());

    // The filter leaves Anna Berg as the only row.
    dialog.NumberField()->setText(u"an"_s);
    EXPECT_EQ(dialog.List()->count(), 1);
    EXPECT_EQ(dialog.Hint(), u"Press ENTER to select"_s);
    // Return on the single row puts its number into the field.
    QTest::keyClick(dialog.NumberField(), Qt::Key_Return);
    EXPECT_EQ(dialog.NumberField()->text(), u"+4912345"_s);
    EXPECT_EQ(dialog.Hint(), u"Press CTRL+ENTER to call"_s);
    EXPECT_TRUE(dialog.isHidden() || !dialog.isVisible()); // Enter never closes it

    // Ctrl+Return places the call through the sink, which answers synchronously.
    QTest::keyClick(dialog.NumberField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog.CallButton()->isEnabled());
    EXPECT_TRUE(dialog.HangUpButton()->isEnabled());
    // The phone reports "no call" with every ping while the placed call goes on: Hang up stays.
    callTracker().Event(4);
    EXPECT_FALSE(dialog.CallButton()->isEnabled());
    EXPECT_TRUE(dialog.HangUpButton()->isEnabled());
    EXPECT_TRUE(dialog.Hint().startsWith(u"+4912345  ·  In call 0:0"_s)) << dialog.Hint().toStdString();
    // The sink answers at once, so the buttons switch back without waiting.
    dialog.HangUpButton()->click();
    EXPECT_TRUE(dialog.CallButton()->isEnabled());
    EXPECT_FALSE(dialog.HangUpButton()->isEnabled());
    // A single space, not an empty string, once the call is over.
    EXPECT_EQ(dialog.Hint(), u" "_s);

    // An empty field disables the Call button, but Ctrl+Return still sends.
    dialog.NumberField()->clear();
    EXPECT_FALSE(dialog.CallButton()->isEnabled());
    QTest::keyClick(dialog.NumberField(), Qt::Key_Return,
                    Qt::ControlModifier); // an empty number is sent as it stands, and refused
    EXPECT_FALSE(dialog.HangUpButton()->isEnabled());
    EXPECT_EQ(dialog.Hint(), u"The phone did not place the call. No number to call"_s);
    // Call, hang-up, then the empty call, in this order.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], std::make_pair(CallCommand::Call, u"+4912345"_s));
    EXPECT_EQ(sent[1].first, CallCommand::HangUp);
    EXPECT_EQ(sent[2], std::make_pair(CallCommand::Call, QString()));
    callCommandSink() = DeviceCallCommandSink();
    contactList().Clear();
}
