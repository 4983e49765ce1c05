/*
 * Exercises the main window, the tray icon, the status panes, the login prompt and the splash
 * window through their public calls. Each test starts from a fresh temporary installation with
 * default settings. SetUp points the program at the temporary folder, publishes default settings
 * and makes the notification area look present. TearDown puts back the toolkit's own system-tray
 * query, so one test's override does not reach the next. Tests that change settings publish them
 * before creating the window they exercise.
 */
#include "core/LinkState.h"
#include "core/Settings.h"
#include "app/window/LoginDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/SplashWindow.h"
#include "app/window/StatusPanes.h"
#include "app/window/TrayIcon.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is put in use first, so that the profile read by tipCounter belongs
        // to this test's folder.
        tv::test::UseInstallation(dir);
        publishSettings(Settings());
        // Forces the tray check to report a notification area, so hiding on close and on minimise
        // can be tested on any desktop.
        trayAreaPresent() = [] { return true; };
    }
    void TearDown() override { trayAreaPresent() = [] { return QSystemTrayIcon::isSystemTrayAvailable(); }; }
    // Reads the stored count of tip showings from the profile, or 0 when the key is absent; the
    // first test expects the count to stop at 7.
    int tipCounter() { return openProfile()->value(u"Balloon/Tip"_s, 0).toInt(); }

    tv::test::TempFolder dir;
};

} // namespace

TEST_F(WindowTest, ClosingHidesAndTheTipAppearsOncePerRunInAtMostSevenRuns)
{
    // Eight runs, each with a new window, share one profile like eight program starts. Runs 1 to 7
    // show the tip and raise the count to the run number; run 8 finds the count at 7 and shows no
    // tip.
    for (int run = 1; run <= 8; ++run) {
        MainWindow window;
        window.show();
        // Closing hides the window rather than ending it, because the tray area is reported
        // present.
        window.close();
        EXPECT_FALSE(window.isVisible());
        window.BringToFront();
        EXPECT_TRUE(window.isVisible());
        window.close(); // a second hiding in the same run: no second tip
        // The tip is recognised by its opening words, and run 8 is expected to give false.
        const bool tipShown = window.LastBalloon().startsWith(u"The application is still running."_s);
        EXPECT_EQ(tipShown, run <= 7) << "run " << run;
        EXPECT_EQ(tipCounter(), std::min(run, 7));
    }
}

TEST_F(WindowTest, MinimisingHidesOnlyWithTheSetting)
{
    Settings s;
    s.HideMinimized = true;
    publishSettings(s);
    MainWindow window;
    window.show();
    // With HideMinimized the hide follows the minimise later, so the test waits for it instead of
    // checking at once.
    window.showMinimized();
    ASSERT_TRUE(tv::test::waitFor([&] { return !window.isVisible(); }));

    publishSettings(Settings());
    MainWindow other;
    other.show();
    other.showMinimized();
    // Two rounds of event processing give a deferred hide its chance before checking that, without
    // the setting, the window stayed visible.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(other.isVisible());
}

// Hidden, it could not be brought back: without a notification area closing and minimising keep
// the window on the task bar.
TEST_F(WindowTest, WithoutANotificationAreaClosingMinimises)
{
    // Reports no notification area for this test only; TearDown restores the real check.
    trayAreaPresent() = [] { return false; };
    Settings s;
    s.HideMinimized = true;
    publishSettings(s);
    MainWindow window;
    window.show();
    window.close();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    // Close falls back to minimising, so the window stays visible but minimised.
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.LastBalloon().isEmpty()) << "no tip about a tray that is not there";

    // The window is restored and minimised again with HideMinimized still set, and it must still
    // not hide.
    window.showNormal();
    window.showMinimized();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, StatusPanesAndBusyAnimation)
{
    MainWindow window;
    // Pane 1 starts as Ready and pane 5 as WIFI padded with spaces; SetStatusText then replaces a
    // pane's text exactly as given.
    EXPECT_EQ(window.Status().Text(1), u"Ready"_s);
    EXPECT_EQ(window.Status().Text(5), u" WIFI "_s);
    window.SetStatusText(2, u"42 SMS"_s);
    window.SetStatusText(5, u"USB"_s);
    EXPECT_EQ(window.Status().Text(2), u"42 SMS"_s);
    EXPECT_EQ(window.Status().Text(5), u"USB"_s);
    window.SetBusy(true);
    EXPECT_TRUE(window.Status().IsBusy());
    window.SetBusy(false);
    EXPECT_FALSE(window.Status().IsBusy());
}

// The USB start found no device on the bridge, then the link came up over the forwarded port:
// the status bar no longer says "not connected".
TEST_F(WindowTest, TheStatusBarSaysWhenTheLinkRunsOverTheForwardedPort)
{
    Settings s;
    s.EnableUSB = true;
    s.Port = 20555;
    publishSettings(s);
    MainWindow window;
    window.SetStatusText(1, u"ADB: Device not connected"_s);
    // The link coming up while pane 1 says not connected replaces that text with the
    // forwarded-port text, which includes the configured port 20555.
    window.ConnectedChanged(true);
    EXPECT_EQ(window.Status().Text(1), u"ADB: connected over the forwarded port 20555"_s);

    // Reported again after the link came up (the USB start ends later than the connection).
    linkState().connected = true;
    // While the shared link state says connected, a late not-connected report is replaced at once;
    // once the state is cleared, the same report stands.
    window.SetStatusText(1, u"ADB: Device not connected"_s);
    EXPECT_EQ(window.Status().Text(1), u"ADB: connected over the forwarded port 20555"_s);
    linkState().connected = false;
    window.SetStatusText(1, u"ADB: Device not connected"_s);
    EXPECT_EQ(window.Status().Text(1), u"ADB: Device not connected"_s);

    // Another text in the pane is left alone.
    window.SetStatusText(1, u"Synchronizing"_s);
    // Only the not-connected text is swapped, so ConnectedChanged leaves any other text in pane 1
    // as it is.
    window.ConnectedChanged(true);
    EXPECT_EQ(window.Status().Text(1), u"Synchronizing"_s);
}

// Every window without an icon of its own (dialogs, the notification windows) takes the program's.
TEST_F(WindowTest, TheProgramsIconIsTheApplicationsIcon)
{
    MainWindow window;
    // Creating a MainWindow gives the application an icon, which a plain Tool widget created
    // afterwards takes as its own.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    QWidget tool(nullptr, Qt::Tool);
    EXPECT_FALSE(tool.windowIcon().isNull());
}

TEST_F(WindowTest, TrayPictureFollowsTheState)
{
    LinkState& link = linkState();
    TrayIcon tray;
    // A new message outranks connected and away, and it shows even when disconnected.
    struct { bool connected, away, newMessage; QString picture; } cases[] = {
        {false, false, false, u"not connected"_s},
        {true, false, false, u"connected"_s},
        {true, true, false, u"connected away"_s},
        {true, true, true, u"new message"_s},
        {false, false, true, u"new message"_s},
    };
    for (const auto& c : cases) {
        link.connected = c.connected;
        link.autoReplyActive = c.away;
        link.newMessageArrived = c.newMessage;
        tray.RefreshState();
        EXPECT_EQ(tray.StateName(), c.picture);
    }
    // Clears the shared link state so that the tests after this one do not start with it set.
    link.connected = false;
    link.autoReplyActive = false;
    link.newMessageArrived = false;
}

TEST_F(WindowTest, LoginPromptStaysOpenOnAWrongPassword)
{
    SettingsRecord settings;
    settings.Reset();
    settings.SetPassword(u"s3cret"_s);
    LoginDialog login(settings);
    login.setProperty("quietForTests", true);
    int rejected = 0;
    QObject::connect(&login, &LoginDialog::rejectedPassword, [&] { ++rejected; });

    // Runs once exec has started its loop. Two wrong entries, one differing only in letter case,
    // must each emit rejectedPassword and leave the dialog open; the exact password then accepts
    // it.
    QTimer::singleShot(0, &login, [&] {
        login.PasswordField()->setText(u"wrong"_s);
        login.accept();
        login.PasswordField()->setText(u"S3CRET"_s);
        login.accept();
        EXPECT_TRUE(login.isVisible());
        login.PasswordField()->setText(u"s3cret"_s);
        login.accept();
    });
    EXPECT_EQ(login.exec(), QDialog::Accepted);
    EXPECT_EQ(rejected, 2);

    LoginDialog cancelled(settings);
    // The reject happens inside the event loop, so exec returns Rejected.
    QTimer::singleShot(0, &cancelled, &QDialog::reject);
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
}

TEST_F(WindowTest, SplashAppearsAfterASecondAndGoesThreeSecondsLater)
{
    // The QPointer turns null when the splash deletes itself, which is how the second wait sees it
    // close.
    QPointer<SplashWindow> splash = new SplashWindow;
    EXPECT_FALSE(splash->isVisible()) << "created hidden";
    EXPECT_NEAR(splash->windowOpacity(), 0.8, 0.01);
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE((splash->windowFlags() & Qt::Tool) == Qt::Tool) << "not in the task bar";
    EXPECT_EQ(splash->size(), QSize(420, 220));
    // Waits up to 5 s for the splash to appear, then up to 8 s more for it to be gone.
    EXPECT_TRUE(tv::test::waitFor([&splash] { return splash && splash->isVisible(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(tv::test::waitFor([&splash] { return splash.isNull(); }, std::chrono::seconds(8)))
        << "closes and deletes itself";
    // The picture is checked as an image: a point at the left edge, halfway down, is opaque, while
    // the top-left corner is fully transparent.
    const QImage picture = SplashWindow::Picture().toImage();
    EXPECT_EQ(picture.pixelColor(10, 110).alpha(), 255);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "rounded corners";
}
