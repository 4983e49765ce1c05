// New SMS: the pop-up, the notification window and its entries' commands, the sound; the reply
// strip and the Conversations notice.
#include "app/window/IncomingAlerts.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/SoundPlayer.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"
#include "ui/call/CallWindow.h"
#include "ui/mainview/MainView.h"
#include "ui/notify/ConvInfoDlg.h"
#include "ui/notify/CoolMsg.h"
#include "ui/notify/NotificationManager.h"
#include "ui/notify/ReplyInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Fixture for the alert tests. Each test gets a temporary installation, tray messages on and sound
// off, an empty inbox stored in the temporary folder, and one contact. The send-window and call
// seams only record what they were asked, so the tests check requests instead of real windows.
class Notify : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        Settings s;
        s.TrayMessage = true;
        // Sound stays off here so that no alert test depends on a sound device; the sound player
        // has its own test below.
        s.PlaySound = false;
        publishSettings(s);
        store().inbox.Clear();
        // The inbox file lives in this test's temporary folder, so records added by arrive()
        // cannot reach another test.
        store().inbox.SetPath(dir.path() + u"/inbox.dat"_s);
        contactList().Clear();
        contactList().Add(u"Anna Berg"_s, u"+4915112345"_s, QString(), QString(), Mobile, true, false);
        // Seams are reset before two are replaced, so any seam a previous test changed returns to
        // its default first.
        ResetWindowSeams();
        windowSeams().openSendWindow = [this](QWidget*, const SendRequest& r) { opened.append(r); };
        windowSeams().openCall = [this](QWidget*, const QString& number) { called.append(number); };
        // From here every notice the alerts post lands in posted as a (wParam, lParam) pair;
        // TearDown removes the handler before the fixture's members go.
        notices().SetHandler(&posted, &posted);
    }
    void TearDown() override
    {
        notices().ClearHandler();
        ResetWindowSeams();
        store().inbox.Clear();
        contactList().Clear();
    }
    // What the connection thread sends for one new SMS: the pop-up form and the entry form.
    std::int32_t arrive(const QString& number, const QString& name, const QString& text)
    {
        // The message is stored first because both notices carry only its inbox id in lParam; the
        // entry form has no text and must find the record by that id.
        MessageRecord m;
        m.Number = number;
        m.Name = name;
        m.Text = text;
        m.FolderId = folder::Inbox;
        const std::int32_t id = store().inbox.Add(m, 0);
        Notice popup;
        popup.message = UM_INCOMING_SMS;
        // The pop-up form packs number and name into one text with a tab between them; the body
        // travels in text2.
        popup.text = number + u'\t' + name;
        popup.text2 = text;
        popup.lParam = id;
        alerts.Handle(popup);
        Notice entry;
        entry.message = UM_INCOMING_SMS;
        entry.lParam = id;
        alerts.Handle(entry);
        return id;
    }

    struct Posted : QObject, NoticeHandler {
        std::intptr_t HandleNotice(Notice& n) override
        {
            // Only wParam and lParam are kept, as int and int32, which is the form the tests
            // compare against.
            list.append({int(n.wParam), std::int32_t(n.lParam)});
            return 0;
        }
        QList<std::pair<int, std::int32_t>> list;
    } posted;
    tv::test::TempFolder dir;
    QWidget owner;
    // alerts takes owner's address, so owner is declared above it: it is built before alerts and
    // destroyed after it.
    IncomingAlerts alerts{&owner};
    QList<SendRequest> opened;
    QStringList called;
};

} // namespace

TEST_F(Notify, TenSmsInOneSecondGiveOnePopupWithTheLatestAndTenEntries)
{
    for (int i = 0; i < 10; ++i)
        arrive(u"+4915112345"_s, u"Anna Berg"_s, u"Message %1"_s.arg(i));
    CCoolMsg& popup = alerts.Popup();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.Title(), u"+4915112345"_s);
    EXPECT_EQ(popup.Body(), u"Message 9"_s);
    EXPECT_TRUE(popup.FadingIn());
    int popups = 0;
    // Counts visible pop-up windows across the whole application, so a second CCoolMsg made for a
    // later SMS would also be caught.
    for (QWidget* top : QApplication::topLevelWidgets())
        popups += qobject_cast<CCoolMsg*>(top) && top->isVisible();
    EXPECT_EQ(popups, 1);

    const QList<CNotificationPanel*> entries = alerts.Panel().Entries();
    ASSERT_EQ(entries.size(), 10); // two SMS from one number are two entries
    EXPECT_EQ(entries[0]->Text(), u"Message 0"_s);
    EXPECT_EQ(entries[9]->DisplayName(), u"Anna Berg"_s);
    // Each entry is 66 pixels high: for ten entries the panel is the title band plus 660 plus 1.
    EXPECT_EQ(alerts.Panel().height(), alerts.Panel().TitleHeight() + 10 * 66 + 1);
    // Entries stack from the band down, each below the one before.
    EXPECT_EQ(entries[1]->y(), entries[0]->y() + 66);
}

TEST_F(Notify, ThePopupNeverCoversTheCallWindow)
{
    // First case: the call window is already up when the pop-up is placed.
    alerts.CallWindow().ShowCaller(u"+4915112345"_s);
    alerts.ShowPopup(u"0170"_s, u"Hi"_s);
    EXPECT_FALSE(alerts.Popup().geometry().intersects(alerts.CallWindow().geometry()));
    alerts.CallWindow().hide();
    alerts.Popup().Reset();
    alerts.ShowPopup(u"0170"_s, u"Hi"_s);
    // Second case: the pop-up is up first, and a UM_CALL_STATE notice with wParam 1 brings up the
    // call window, which the test hides afterwards.
    Notice ring;
    ring.message = UM_CALL_STATE;
    ring.wParam = 1;
    alerts.Handle(ring);
    EXPECT_FALSE(alerts.Popup().geometry().intersects(alerts.CallWindow().geometry()));
    alerts.CallWindow().hide();
}

TEST_F(Notify, ThePopupFadesInStaysAndFadesOutThenHides)
{
    alerts.ShowPopup(u"+49151  "_s, u"Hello"_s);
    CCoolMsg& popup = alerts.Popup();
    EXPECT_EQ(popup.Title(), u"+49151"_s); // trailing blanks go
    int steps = 0;
    while (popup.FadingIn() && steps < 100) {
        popup.FadeInStep();
        ++steps;
    }
    EXPECT_EQ(steps, 60); // 2 s in, 4 s fully visible, at 100 ms a step
    // At the end of the fade-in the counter reads 100, and 21 fade-out steps from there hide the
    // window.
    EXPECT_EQ(popup.FadeCounter(), 100);
    for (int i = 0; i < 21; ++i)
        popup.FadeOutStep();
    EXPECT_FALSE(popup.isVisible());
}

// The pop-up acts on the message it shows, whatever arrived at the phone since; a notice of the
// program's own names no message.
TEST_F(Notify, AClickOnThePopupReportsOpenOrDeleteOfItsOwnMessage)
{
    const std::int32_t shown = arrive(u"+49151"_s, QString(), u"Hello"_s);
    // A newer id than the shown one stands for a message that arrived after the pop-up; the
    // reports must still carry the shown id.
    linkState().lastIncomingId = shown + 1;
    CCoolMsg& popup = alerts.Popup();
    ASSERT_EQ(popup.MessageId(), shown);
    QTest::mouseClick(&popup, Qt::LeftButton, {}, popup.BodyArea().center());
    QTest::mouseClick(&popup, Qt::LeftButton, {}, CCoolMsg::DeleteZone().center());
    // A click near the bottom-right corner is outside both zones. The list must hold exactly the
    // two pairs below: -1 from the body and 99 from the delete zone.
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(popup.width() - 3, popup.height() - 3));
    ASSERT_TRUE(tv::test::waitFor([&] { return posted.list.size() >= 2; }));
    EXPECT_EQ(posted.list, (QList<std::pair<int, std::int32_t>>{{-1, shown}, {99, shown}}));

    posted.list.clear();
    // A pop-up shown directly, with no inbox message behind it, reports -1 as its id.
    alerts.ShowPopup(u"Administrator"_s, u"Welcome"_s);
    QTest::mouseClick(&popup, Qt::LeftButton, {}, CCoolMsg::DeleteZone().center());
    ASSERT_TRUE(tv::test::waitFor([&] { return !posted.list.isEmpty(); }));
    EXPECT_EQ(posted.list.first(), std::make_pair(99, std::int32_t(-1)));
    // lastIncomingId is shared link state, so it is put back for the tests that follow.
    linkState().lastIncomingId = -1;
}

TEST_F(Notify, WithTheMainWindowActiveOnlyTheEntryAppears)
{
    owner.show();
    owner.activateWindow();
    // Activation goes through the window system and is not immediate, hence the wait before the
    // SMS arrives.
    ASSERT_TRUE(tv::test::waitFor([&] { return owner.isActiveWindow(); }));
    arrive(u"0170"_s, QString(), u"Hi"_s);
    EXPECT_FALSE(alerts.Popup().isVisible());
    EXPECT_EQ(alerts.Panel().Entries().size(), 1);
}

TEST_F(Notify, ReplyOpensTheSendWindowAnsweringTheMessageAndCallOpensMakeACall)
{
    const std::int32_t first = arrive(u"+4915112345"_s, u"Anna Berg"_s, u"Lunch?"_s);
    arrive(u"0170"_s, QString(), u"Call me"_s);
    CNotificationPanel* entry = alerts.Panel().Entries().at(0);
    // Set beforehand so the test can show that Reply clears it.
    linkState().newMessageArrived = true;
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->ReplyArea().center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].kind, SendRequest::Reply);
    EXPECT_EQ(opened[0].recipientText, u"+4915112345"_s);
    EXPECT_EQ(opened[0].replyToId, first);
    EXPECT_FALSE(linkState().newMessageArrived);
    // Reply removes the entry it was clicked on, which leaves the second SMS as the only entry.
    ASSERT_EQ(alerts.Panel().Entries().size(), 1);

    entry = alerts.Panel().Entries().at(0);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->CallArea().center());
    EXPECT_EQ(called, QStringList{u"0170"_s});
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());
    // Call removes the last entry, and an empty panel hides itself.
    EXPECT_FALSE(alerts.Panel().isVisible());
}

TEST_F(Notify, DeleteMarksTheMessageAndEntriesGoWhenTheMessageIsReadElsewhere)
{
    const std::int32_t a = arrive(u"0170"_s, QString(), u"one"_s);
    const std::int32_t b = arrive(u"0171"_s, QString(), u"two"_s);
    const std::int32_t c = arrive(u"0172"_s, QString(), QString(61, u'x'));
    // 61 characters are cut to the first 60 and followed by "...".
    EXPECT_EQ(alerts.Panel().Entries().at(2)->TextTip(), QString(60, u'x') + u"..."_s);

    CNotificationPanel* entry = alerts.Panel().Entries().at(0);
    linkState().lastIncomingId = c; // the newest: not the entry's message
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->DeleteArea().center());
    ASSERT_TRUE(tv::test::waitFor([&] { return !posted.list.isEmpty(); }));
    EXPECT_EQ(posted.list.first(), std::make_pair(99, a)) << "the entry's own message";

    // b becomes read and c leaves the inbox. The UM_CALL_STATE notice with wParam 4 then makes the
    // alerts check the entries again, and none remains after it.
    store().inbox.SetFlags(b, flags::Read);
    store().inbox.DeleteById(c);
    Notice ping;
    ping.message = UM_CALL_STATE;
    ping.wParam = 4;
    alerts.Handle(ping);
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());
}

TEST_F(Notify, AMessageGoneBeforeItsEntryAndAnAdministratorNotice)
{
    Notice entry;
    entry.message = UM_INCOMING_SMS;
    // An entry notice whose id is missing from the inbox adds nothing; arrive() is bypassed to get
    // this case.
    entry.lParam = 12345; // not in the inbox: no entry
    alerts.Handle(entry);
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());

    MessageRecord notice;
    notice.Number = u"Administrator"_s;
    notice.Text = u"Your balance is low"_s;
    const std::int32_t id = store().inbox.Add(notice, flags::Admin);
    // Added straight to the panel, since the record carries the Admin flag rather than arriving
    // through a notice.
    alerts.Panel().AddNotification(CNotificationPanel::NewSms, notice.Number, id);
    CNotificationPanel* admin = alerts.Panel().Entries().at(0);
    EXPECT_TRUE(admin->IsAdministrator());
    QTest::mouseClick(admin, Qt::LeftButton, {}, admin->ReplyArea().center());
    EXPECT_TRUE(opened.isEmpty()); // no Reply for the phone's own notices
    EXPECT_EQ(alerts.Panel().Entries().size(), 1);
}

TEST_F(Notify, ThePanelComesBackToItsCornerEachTimeItAppears)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    arrive(u"+4915112345"_s, u"Anna Berg"_s, u"One"_s);
    CNotificationManager& panel = alerts.Panel();
    // The corner is 10 pixels from the right edge and 100 below the top. With a work area from x 0
    // to 1279 and a panel 222 wide, x is 1280 - 222 - 10 = 1048.
    const QPoint corner(work.right() + 1 - panel.width() - 10, work.top() + 100);
    EXPECT_EQ(panel.pos(), corner);

    // Moved by a window manager while it shows (not dragged by the user): it goes back.
    panel.move(work.center());
    // Lets the move event be handled; the panel is back at its corner once it has been.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.pos(), corner);

    // Emptied entry by entry: the next SMS brings it back to its corner.
    panel.RunCommand(panel.Entries().at(0), CNotificationPanel::Dismiss);
    ASSERT_FALSE(panel.isVisible());
    arrive(u"+4915112345"_s, u"Anna Berg"_s, u"Two"_s);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.pos(), corner);

    // The same after the close mark.
    panel.move(work.topLeft());
    panel.CloseAll();
    arrive(u"+4915112345"_s, u"Anna Berg"_s, u"Three"_s);
    EXPECT_EQ(panel.pos(), corner);
}

TEST_F(Notify, TheAlertWindowsCarryTheProgramIcon)
{
    for (QWidget* window : {static_cast<QWidget*>(&alerts.Panel()), static_cast<QWidget*>(&alerts.Popup()),
                            static_cast<QWidget*>(&alerts.CallWindow())}) {
        EXPECT_FALSE(window->windowIcon().isNull()) << window->metaObject()->className();
        // Every alert window must also be a Qt::Tool window.
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    }
}

TEST(NotificationPlace, TheCornerOrTheUsersPlaceAlwaysWholeOnTheWorkArea)
{
    const QRect work(0, 30, 1280, 740); // a panel of 30 pixels at the top
    const QSize size(222, 150);
    // Worked numbers for the work area, whose y runs from 30 to 770. The corner is x 1048, y 30 +
    // 100 = 130. A drag to x 1200 is pulled back to 1280 - 222 = 1058, and one to y 0 down to 30.
    // A panel 700 high would end at 830 below its corner, so it rises to 770 - 700 = 70. One 900
    // high exceeds 740, so its top stays at 30.
    const struct {
        const char* what;
        std::optional<QPoint> user;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"the corner", std::nullopt, size, QPoint(1280 - 222 - 10, 130)},
        {"where the user put it", QPoint(40, 400), size, QPoint(40, 400)},
        {"dragged partly off the right", QPoint(1200, 400), size, QPoint(1280 - 222, 400)},
        {"dragged above the work area", QPoint(40, 0), size, QPoint(40, 30)},
        {"too tall for the space below its corner", std::nullopt, QSize(222, 700), QPoint(1048, 70)},
        {"taller than the work area", std::nullopt, QSize(222, 900), QPoint(1048, 30)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNotificationManager::PlaceIn(work, c.size, c.user), c.expected) << c.what;
}

TEST(Sound, AFileThatCannotBePlayedFailsOnceThenQuietly)
{
    tv::test::TempFolder dir;
    SoundPlayer player;
    const QString missing = dir.path() + u"/nothing.wav"_s;
    QString why;
    EXPECT_EQ(player.Play(missing, &why), SoundPlayer::Result::Failed);
    EXPECT_FALSE(why.isEmpty());
    // Once a file has failed, each later attempt reports FailedBefore instead of Failed.
    EXPECT_EQ(player.Play(missing, &why), SoundPlayer::Result::FailedBefore);
    EXPECT_EQ(player.Play(missing, &why), SoundPlayer::Result::FailedBefore);

    // A good file: played where a sound device is; where none is, a reason and no noise on stderr.
    QByteArray wav;
    // Appends v as its lowest `bytes` bytes, least significant first, as the RIFF format stores
    // numbers.
    const auto le = [&wav](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char((v >> (8 * i)) & 0xFF));
    };
    wav.append("RIFF", 4);
    le(36 + 1600, 4);
    wav.append("WAVEfmt ", 8);
    // The fmt chunk holds 16 bytes: PCM, one channel, 8000 samples per second, 16000 bytes per
    // second (8000 × 2), 2-byte blocks, 16 bits. The 1600 data bytes are 800 silent samples, a
    // tenth of a second.
    le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
    wav.append("data", 4);
    le(1600, 4);
    wav.append(QByteArray(1600, '\0'));
    const QString good = dir.path() + u"/beep.wav"_s;
    tv::test::writeFile(good, wav);
    why.clear();
    ::testing::internal::CaptureStderr();
    const SoundPlayer::Result result = player.Play(good, &why);
    player.Play(good, &why);
    const std::string noise = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(noise.find("ALSA lib"), std::string::npos) << noise;
    // A sound device may be missing on the test machine, so success is not required; a failure
    // must still give a reason.
    if (result == SoundPlayer::Result::Failed) EXPECT_FALSE(why.isEmpty());
}

TEST(ReplyInfo, ShowsTwoLinesAtMostAndOnlyTheCloseMarkCloses)
{
    tv::test::TempFolder dir;
    tv::test::UseInstallation(dir);
    publishSettings(Settings());
    CReplyInfo strip;
    // A width of 300 fixes where the text wraps and where the close mark sits.
    strip.resize(300, strip.sizeHint().height());
    int closes = 0;
    strip.closeClicked = [&] { ++closes; };

    strip.SetText(u"Short"_s);
    EXPECT_EQ(strip.ShownLines(), QStringList{u"Short"_s});
    // 200 words and a newline are far more than two lines: the strip keeps two, the second ending
    // in an ellipsis, and no newline is left inside a shown line.
    strip.SetText(QString(u"word "_s).repeated(200) + u"\nlast"_s);
    const QStringList lines = strip.ShownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(u"\u2026"_s));
    EXPECT_FALSE(lines[0].contains(u'\n'));
    strip.SetText(QString(5000, u'x')); // one endless word: cut anywhere, still two lines
    EXPECT_EQ(strip.ShownLines().size(), 2);
    // grab() paints the strip off screen, so painting the cut text is exercised too.
    strip.grab();

    strip.show();
    // A click well away from the close mark must not close the strip.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(closes, 0);
    // The close mark is 16 by 16 at x 300 - 25 = 275 and y 10.
    EXPECT_EQ(strip.CloseArea(), QRect(300 - 25, 10, 16, 16));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.CloseArea().center());
    EXPECT_EQ(closes, 1);
}

TEST(ConvInfo, DontShowAgainIsKeptAndThenTheDialogClosesAtOnce)
{
    tv::test::TempFolder dir;
    tv::test::UseInstallation(dir);
    settingsRecord().Reset();
    // Warning1 false means the notice has not been turned off, so the box opens.
    settingsRecord().Warning1 = false;
    publishSettings(settingsRecord());
    QWidget owner;
    // The main view's default opens this dialog.
    MainView::conversationInfoBox()(&owner);
    auto* shown = owner.findChild<CConvInfoDlg*>();
    ASSERT_NE(shown, nullptr);
    // At the start the folder is restored before the main window shows: the notice waits for
    // the window, or it would open behind it.
    EXPECT_FALSE(shown->isVisible());
    owner.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    ASSERT_NE(shown->windowHandle(), nullptr);
    // The dialog is made transient for the owner's window, which keeps it above that window.
    EXPECT_EQ(shown->windowHandle()->transientParent(), owner.windowHandle());
    shown->accept(); // OK without the tick: asked again next time
    EXPECT_FALSE(currentSettings().Warning1);

    CConvInfoDlg dialog(&owner);
    dialog.DontShowBox()->setChecked(true);
    dialog.accept();
    // A ticked box sets the flag in the current settings and also on disk, as the fresh record
    // loaded below shows.
    EXPECT_TRUE(currentSettings().Warning1);
    SettingsRecord reloaded;
    reloaded.Load();
    EXPECT_TRUE(reloaded.Warning1);

    CConvInfoDlg again(&owner);
    EXPECT_EQ(again.exec(), QDialog::Accepted); // returns without showing
    EXPECT_FALSE(again.isVisible());
}
