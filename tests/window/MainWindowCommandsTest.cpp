/*
 * Drives the main window's commands against the fixture's message store, then checks the store,
 * the recorded moves and read marks, and the ribbon's state. MainWindowCommands swaps the window
 * seams for lambdas, so no dialog opens: questions are recorded and answered with `answer`, the
 * folder choice returns `chosenFolder`, and send requests are collected in `sends`.
 * BalloonStyleCommands also installs the conversation view and list style 1, so the Conversations
 * folder shows a ConversationPane. Link state and the selected language are put back after every
 * test, because they outlive a single window.
 */
#include "core/Language.h"
#include "core/LanguageFile.h"
#include "core/LinkState.h"
#include "app/window/MainWindow.h"
#include "app/window/StatusPanes.h"
#include "app/window/TrayIcon.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "platform/Profile.h"
#include "tests/mainview/StoreFixture.h"
#include "ui/Translate.h"
#include "ui/mainview/FolderTree.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageModel.h"
#include "ui/conversation/ConversationView.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/ribbon/Commands.h"
#include "ui/ribbon/Looks.h"
#include "ui/ribbon/Ribbon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

using namespace tv;

namespace {

class MainWindowCommands : public test::StoreFixture {
protected:
    // The base SetUp runs first. Seams are reset before these lambdas are installed, so a previous
    // test's replacements never remain. A test picks Yes or No by setting answer before the
    // command, and Cancel in the folder choice by leaving chosenFolder at 0.
    void SetUp() override
    {
        StoreFixture::SetUp();
        ResetWindowSeams();
        windowSeams().ask = [this](QWidget*, const QString& text, bool) {
            questions << text;
            return answer;
        };
        windowSeams().openSendWindow = [this](QWidget*, const SendRequest& r) { sends.push_back(r); };
        windowSeams().selectFolder = [this](QWidget*, int) { return chosenFolder; };
        // A lambda that does nothing, so a command reaching the conversation info box shows
        // nothing during a test.
        MainView::conversationInfoBox() = [](QWidget*) {};
        // Each test starts disconnected with syncState 1; the Sync test relies on this to see 0
        // after one run.
        linkState().connected = false;
        linkState().syncState = 1;
    }
    void TearDown() override
    {
        // Restores the same values as SetUp, plus language -1, so a language chosen by a German
        // test never reaches the next test. The store fixture is torn down last.
        ResetWindowSeams();
        linkState().connected = false;
        linkState().syncState = 1;
        language().SelectLanguage(-1, 0);
        StoreFixture::TearDown();
    }
    std::unique_ptr<MainWindow> makeWindow()
    {
        // View().Initialise() runs before the window is handed out; tests that construct
        // MainWindow themselves skip it.
        auto w = std::make_unique<MainWindow>();
        w->View().Initialise();
        return w;
    }

    // Every question text in the order asked, so questions.value(1) is the second question.
    QStringList questions;
    bool answer = true;
    int chosenFolder = 0;
    std::vector<SendRequest> sends;
};

// The main window in the "Balloon" style, showing the Conversations folder with its pane.
class BalloonStyleCommands : public MainWindowCommands {
protected:
    // The factory is saved before InstallConversationView replaces it and is restored in TearDown,
    // so fixtures that run later get the original.
    void SetUp() override
    {
        MainWindowCommands::SetUp();
        savedFactory = MainView::conversationViewFactory();
        InstallConversationView();
        settingsRecord().ListStyle = 1;
        publishSettings(settingsRecord());
    }
    void TearDown() override
    {
        MainView::conversationViewFactory() = savedFactory;
        MainWindowCommands::TearDown();
    }
    ConversationPane* openConversations(MainWindow& w)
    {
        // Show, ShowFolder and processEvents all come before the pane is read. qobject_cast yields
        // null when the view is some other widget, so callers assert on the result.
        w.resize(1000, 700);
        w.show();
        w.View().ShowFolder(folder::Conversations);
        QApplication::processEvents();
        return qobject_cast<ConversationPane*>(w.View().ConversationView());
    }
    static int rowOf(ConversationPane* pane, const QString& number)
    {
        // Each item's UserRole text is split on tabs, and its third field is compared with the
        // number. value(2) gives an empty string for shorter data, so such an item just fails to
        // match; the result is -1 when no row matches.
        for (int i = 0; i < pane->List()->count(); ++i)
            if (pane->List()->item(i)->data(Qt::UserRole).toString().split(u'\t').value(2) == number) return i;
        return -1;
    }
    // grab() paints the widget once, so the items have rectangles before one is clicked at its
    // centre. With ctrl, the bubble is added to the selection, as the Copy test needs for two
    // bubbles.
    static void clickBubble(CBubbleWin* bubbles, int item, bool ctrl)
    {
        bubbles->grab(); // lays the items out
        bubbles->ClickAt(bubbles->Items().at(item).rect.center(), ctrl);
    }

    std::function<QWidget*(QWidget*)> savedFactory;
};

} // namespace

// Checks cmd::Enabled on hand-built contexts, without any window.
TEST(CommandRules, EnablingFollowsTheWindowState)
{
    cmd::Context c;
    c.listStyle = 0;
    c.currentFolder = 1;
    // Reply needs hasTarget; with selectedCount 2 it also needs a contextMessage (5 here).
    EXPECT_FALSE(cmd::Enabled(cmd::Reply, c)) << "no target";
    c.hasTarget = true;
    c.selectedCount = 1;
    EXPECT_TRUE(cmd::Enabled(cmd::Reply, c));
    EXPECT_TRUE(cmd::Enabled(cmd::Forward, c));
    c.selectedCount = 2;
    EXPECT_FALSE(cmd::Enabled(cmd::Reply, c)) << "two rows and no context message";
    c.contextMessage = 5;
    EXPECT_TRUE(cmd::Enabled(cmd::Reply, c));
    c.targetIsAdmin = true;
    EXPECT_FALSE(cmd::Enabled(cmd::Forward, c)) << "administrator messages are not answered";
    // With listStyle 2, Reply stays enabled even for an administrator's message, while Forward
    // stays off.
    c.listStyle = 2;
    EXPECT_TRUE(cmd::Enabled(cmd::Reply, c)) << "the conversation styles always allow Reply";
    EXPECT_FALSE(cmd::Enabled(cmd::Forward, c));

    // Each case copies this default context and sets currentFolder and menuFolder to the same
    // folder, so no field from an earlier case carries over.
    cmd::Context empty;
    struct Case {
        int command;
        int folder;
        bool connected, syncRunning;
        bool enabled;
    } cases[] = {
        {cmd::SaveAppointment, 1, true, false, false},
        {cmd::SaveNote, 1, true, false, false},
        {cmd::Cut, 1, true, false, false},
        {cmd::Paste, 1, true, false, false},
        {cmd::Call, 1, false, false, false},
        {cmd::Call, 1, true, false, true},
        {cmd::Sync, 1, false, false, false},
        {cmd::Export, 1, true, true, false},
        {cmd::Export, 1, true, false, true},
        {cmd::Cancel, 1, true, true, true},
        {cmd::Cancel, 1, true, false, false},
        {cmd::Delete, 6, false, false, true},
        {cmd::Delete, 1, false, false, false},
        {cmd::Print, 6, false, false, true},
        {cmd::Print, 1, false, false, false},
        {cmd::MoveTo, 6, false, false, false},
        {cmd::SendAgain, 1, false, false, false},
        {cmd::Conversation, 1, false, false, false},
        {cmd::Conversation, 6, false, false, true},
        {cmd::New, 2, false, false, true},
    };
    // With the empty context, Call needs connected, Export is off while syncRunning and Cancel is
    // on, and Delete, Print and Conversation are on in folder 6 but off in folder 1.
    for (const Case& k : cases) {
        cmd::Context x = empty;
        x.currentFolder = k.folder;
        x.menuFolder = k.folder;
        x.connected = k.connected;
        x.syncRunning = k.syncRunning;
        EXPECT_EQ(cmd::Enabled(k.command, x), k.enabled) << k.command << " in folder " << k.folder;
    }
    // Folders 1, 2, 3, 4 and 6 can be neither renamed nor removed. 100000, the id the first user
    // folder receives in the NewFolder test, can be removed, and a menuFolder of 6 refuses
    // NewFolder.
    cmd::Context folderMenu;
    for (int id : {1, 2, 3, 4, 6}) {
        folderMenu.contextFolder = id;
        EXPECT_FALSE(cmd::Enabled(cmd::Rename, folderMenu)) << id;
        EXPECT_FALSE(cmd::Enabled(cmd::Remove, folderMenu)) << id;
    }
    folderMenu.contextFolder = 100000;
    EXPECT_TRUE(cmd::Enabled(cmd::Remove, folderMenu));
    folderMenu.menuFolder = 6;
    EXPECT_FALSE(cmd::Enabled(cmd::NewFolder, folderMenu));
}

TEST_F(MainWindowCommands, DeleteMovesToTheWastebasketAndThereRemovesForGood)
{
    const std::int32_t a = add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"a"_s, 2);
    add(1, u"e2"_s, u"+4916"_s, u"Bob"_s, u"b"_s, 1);
    // Set beforehand so the test sees Delete clear it.
    linkState().newMessageArrived = true;
    auto w = makeWindow();
    ASSERT_TRUE(w->View().SelectLocalId(a));
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    EXPECT_EQ(store().inbox.Count(), 1);
    EXPECT_EQ(store().conv.Count(), 1);
    ASSERT_EQ(store().wastebasket.Count(), 1);
    EXPECT_EQ(w->View().Model()->MessageCount(), 1);
    EXPECT_EQ(w->View().SelectedCount(), 1) << "the next row takes the deleted one's place";
    EXPECT_FALSE(linkState().newMessageArrived);
    EXPECT_EQ(moves, QStringList{u"e1:1>2:1"_s});

    // Cleared so the second assertion sees only the delete made from folder 2, which empties the
    // wastebasket for good.
    moves.clear();
    w->View().ShowFolder(2);
    w->View().SelectLocalId(store().wastebasket.Records().front().LocalId);
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    EXPECT_EQ(store().wastebasket.Count(), 0);
    EXPECT_EQ(moves, QStringList{u"e1:2>2:1"_s});
}

TEST_F(MainWindowCommands, DeletingInConversationsWithoutASelectionTakesTheWholeThread)
{
    settingsRecord().ListStyle = 0;
    publishSettings(settingsRecord());
    add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"in"_s, 1);
    add(3, u"e2"_s, u"+4915"_s, u"Ann"_s, u"out"_s, 2);
    add(1, u"e3"_s, u"+4916"_s, u"Bob"_s, u"other"_s, 3);
    auto w = makeWindow();
    w->View().ShowFolder(6);
    MainView& v = w->View();
    // The test does not fix the order of the groups, so Ann's row is found by its key. The current
    // index is set and the selection cleared, so Delete falls back to the whole thread.
    int ann = v.Model()->GroupKey(0) == u"+4915"_s ? 0 : 1;
    v.List()->setCurrentIndex(v.Model()->GroupIndex(ann));
    v.List()->clearSelection();

    // The first run answers No: the question is asked, yet nothing reaches the wastebasket.
    answer = false;
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    EXPECT_EQ(questions.value(0), GetText(440));
    EXPECT_EQ(store().wastebasket.Count(), 0) << "No keeps the thread";

    answer = true;
    // The current group is set again before the second run, which answers Yes.
    v.List()->setCurrentIndex(v.Model()->GroupIndex(ann));
    v.List()->clearSelection();
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    // Ann's received and sent messages both go, Bob's inbox message stays, and one group remains.
    EXPECT_EQ(store().wastebasket.Count(), 2);
    EXPECT_EQ(store().inbox.Count(), 1);
    EXPECT_EQ(store().sent.Count(), 0);
    EXPECT_EQ(v.Model()->GroupCount(), 1);
    EXPECT_EQ(moves.size(), 2);
    EXPECT_TRUE(moves.contains(u"e2:3>2:1"_s));
}

TEST_F(MainWindowCommands, EmptyingTheWastebasketAlsoRemovesFoldersInDeleted)
{
    const int f = addUserFolder(u"Old"_s);
    add(f, u"u1"_s, u"1"_s, u"A"_s, u"kept in a folder"_s, 1);
    add(2, u"w1"_s, u"2"_s, u"B"_s, u"deleted"_s, 2);
    // The folder goes into Deleted while still holding u1, so the wastebasket's count covers w1
    // alone. Emptying it must still remove the folder and u1.
    ASSERT_TRUE(store().folders.Delete(f, &store().user)); // into Deleted
    auto w = makeWindow();
    answer = false;
    w->RunCommand(cmd::EmptyWastebasket);
    EXPECT_EQ(store().wastebasket.Count(), 1) << "Cancel keeps everything";
    answer = true;
    w->RunCommand(cmd::EmptyWastebasket);
    // This is the second question asked, the first having been answered No. Emptying removes w1,
    // the folder record, its message and its tree item.
    EXPECT_EQ(questions.value(1), GetText(169));
    EXPECT_EQ(store().wastebasket.Count(), 0);
    FolderRecord gone;
    EXPECT_FALSE(store().folders.FindById(f, &gone));
    EXPECT_EQ(store().user.Count(), 0);
    EXPECT_EQ(w->View().Tree()->ItemOf(f), nullptr);
}

TEST_F(MainWindowCommands, ReplyForwardAndSendAgainFillTheSendWindow)
{
    MessageRecord m;
    m.EntryId = u"s1"_s;
    // Two comma-separated numbers, so the Reply check shows which one is answered.
    m.Number = u"+4915, +4916"_s;
    m.Name = u"Ann,Bob"_s;
    m.Text = u"to both"_s;
    const std::int32_t id = store().sent.Add(m, 0);
    auto w = makeWindow();
    w->View().ShowFolder(3);
    w->View().SelectLocalId(id);
    settingsRecord().ListStyle = 0;
    publishSettings(settingsRecord());
    // Each command adds one request to sends through the openSendWindow seam, in the order Reply,
    // Forward, SendAgain.
    for (int c : {cmd::Reply, cmd::Forward, cmd::SendAgain})
        EXPECT_TRUE(w->RunCommand(c)) << c;
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].kind, SendRequest::Reply);
    EXPECT_EQ(sends[0].recipientText, u"+4915"_s) << "only the first number is answered";
    EXPECT_EQ(sends[0].replyToId, id);
    EXPECT_EQ(sends[1].text, u"to both"_s);
    // Forward keeps the text and leaves the recipients empty.
    EXPECT_TRUE(sends[1].recipientText.isEmpty());
    EXPECT_EQ(sends[2].text, u"to both"_s);
    EXPECT_EQ(sends[2].draftId, -1) << "only a draft is removed by sending";
}

TEST_F(MainWindowCommands, MarkAsReadActsOnTheContextMessageAndTheSelection)
{
    const std::int32_t a = add(1, u"e1"_s, u"1"_s, u"A"_s, u"a"_s, 1);
    const std::int32_t b = add(1, u"e2"_s, u"2"_s, u"B"_s, u"b"_s, 2);
    add(1, u"e3"_s, u"3"_s, u"C"_s, u"c"_s, 3);
    auto w = makeWindow();
    w->RunCommand(cmd::MarkRead);
    EXPECT_TRUE(reads.isEmpty()) << "without a context message nothing is marked";
    // With b selected and a as the context message, MarkRead marks both. Each reads entry ends in
    // 1 for read and 0 for unread, as the MarkUnread check below shows.
    w->View().SelectLocalId(b);
    w->View().SetContextMessage(a);
    w->RunCommand(cmd::MarkRead);
    EXPECT_EQ(reads, (QStringList{u"e1:1:1"_s, u"e2:1:1"_s}));
    EXPECT_EQ(seen, reads) << "the user's marks enter the read-mark list, so a synchronisation keeps them";
    MessageRecord r;
    store().inbox.FindById(b, &r);
    EXPECT_EQ(r.Flags & flags::Read, flags::Read);
    // Marking clears the selection.
    EXPECT_EQ(w->View().SelectedCount(), 0);

    reads.clear();
    seen.clear();
    w->View().SetContextMessage(b);
    w->RunCommand(cmd::MarkUnread);
    EXPECT_EQ(reads, QStringList{u"e2:1:0"_s});
    EXPECT_EQ(seen, reads);
}

TEST_F(MainWindowCommands, MoveToUsesTheChosenFolder)
{
    const int f = addUserFolder(u"Work"_s);
    const std::int32_t a = add(1, u"e1"_s, u"1"_s, u"A"_s, u"a"_s, 1);
    auto w = makeWindow();
    // The context message is set again before each run.
    w->View().SetContextMessage(a);
    chosenFolder = 0;
    w->RunCommand(cmd::MoveTo);
    EXPECT_EQ(store().inbox.Count(), 1) << "Cancel moves nothing";
    w->View().SetContextMessage(a);
    chosenFolder = f;
    w->RunCommand(cmd::MoveTo);
    EXPECT_EQ(store().inbox.Count(), 0);
    EXPECT_EQ(store().user.Records(f).size(), 1u);
}

TEST_F(MainWindowCommands, FolderCommandsCreateAndRemoveUserFolders)
{
    auto w = makeWindow();
    // Context folder 1: Remove refuses it, and NewFolder creates a child of it with id 100000 at
    // level 1, then switches the view to that folder.
    w->SetContextFolder(1);
    EXPECT_FALSE(w->RunCommand(cmd::Remove)) << "system folders are not removed";
    EXPECT_TRUE(w->RunCommand(cmd::NewFolder));
    FolderRecord created;
    ASSERT_TRUE(store().folders.FindChild(1, QString(), &created));
    EXPECT_EQ(created.FolderId, 100000);
    EXPECT_EQ(created.Level, 1);
    EXPECT_EQ(w->View().CurrentFolder(), 100000);
    w->SetContextFolder(created.FolderId);
    // Remove on the user folder reparents it under folder 2, both in the store and in the tree.
    EXPECT_TRUE(w->RunCommand(cmd::Remove));
    ASSERT_TRUE(store().folders.FindById(created.FolderId, &created));
    EXPECT_EQ(created.ParentId, 2) << "moved into Deleted";
    QTreeWidgetItem* item = w->View().Tree()->ItemOf(created.FolderId);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(w->View().Tree()->FolderIdOf(item->parent()), 2);
}

TEST_F(MainWindowCommands, SyncStopsARunningSynchronisationOrAsksForOne)
{
    auto w = makeWindow();
    EXPECT_FALSE(w->RunCommand(cmd::Sync)) << "not connected";
    linkState().connected = true;
    // When connected with syncState 1, Sync sets syncState to 0; with syncState -1 it sets -99
    // instead.
    EXPECT_TRUE(w->RunCommand(cmd::Sync));
    EXPECT_EQ(linkState().syncState, 0);
    linkState().syncState = -1;
    EXPECT_TRUE(w->RunCommand(cmd::Sync));
    EXPECT_EQ(linkState().syncState, -99);
    // SetSyncImage passes the picture number through to the ribbon.
    w->SetSyncImage(16);
    EXPECT_EQ(w->Bar().SyncImage(), 16);
}

TEST_F(MainWindowCommands, LooksSetTheirThemePictureAndAreStored)
{
    auto w = makeWindow();
    struct Case {
        int look;
        QString picture;
    } cases[] = {{3216, u"image/Themes/Marble.jpg"_s},
                 {3217, u"image/Themes/Marble.jpg"_s},
                 {3218, u"image/Themes/Ice.jpg"_s},
                 {3215, u"image/Themes/BluePattern.jpg"_s}};
    // Each look returns true and sets the active theme to its picture under the fixture's folder.
    // It also stores the look's number under Workspace/ApplicationLook and checks its ribbon
    // action; 3216 and 3217 share one picture.
    for (const Case& c : cases) {
        EXPECT_TRUE(w->RunCommand(c.look));
        EXPECT_EQ(settingsRecord().ActiveTheme, dir.path() + u"/"_s + c.picture);
        EXPECT_EQ(openProfile()->value(u"Workspace/ApplicationLook"_s).toInt(), c.look);
        EXPECT_TRUE(w->Bar().Action(c.look)->isChecked());
    }
}

// In the black look a disabled menu entry is dimmer than an enabled one: the toolkit's etched shadow
// had made the disabled entries the brightest of the menu.
TEST_F(MainWindowCommands, DisabledMenuEntriesAreDimInTheBlackLook)
{
    // The largest HSL lightness of any pixel in the rendered menu.
    const auto brightest = [](QMenu& menu) {
        const QImage image = menu.grab().toImage();
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, image.pixelColor(x, y).lightness());
        return most;
    };
    // The look outlives this test's menus, so kDefaultLook is applied again at the end. The check
    // uses EXPECT, so a failure does not skip that line.
    ApplyLook(kLookBlack);
    QMenu enabled, disabled;
    enabled.addAction(u"Move to..."_s);
    disabled.addAction(u"Move to..."_s)->setEnabled(false);
    EXPECT_LT(brightest(disabled), brightest(enabled));
    ApplyLook(kDefaultLook);
}

TEST_F(MainWindowCommands, GroupsButtonOnlyWithTheOldStyleSetting)
{
    {
        // Built without makeWindow and in its own scope, so it is destroyed before the second
        // window. The setting is published before the second window is built.
        MainWindow w;
        EXPECT_EQ(w.Bar().Button(cmd::Groups), nullptr);
    }
    Settings s;
    s.ShowOldStyleGroup = true;
    publishSettings(s);
    MainWindow w;
    EXPECT_NE(w.Bar().Button(cmd::Groups), nullptr);
}

// In a window of 1024 pixels the ribbon's large buttons keep their whole captions, also in German
// with the Groups button (the window had cut "Einfügen" to "Ei...en"): the small clipboard buttons
// give up theirs while there is no room, and take them back when there is.
TEST_F(MainWindowCommands, RibbonButtonsKeepTheirCaptionsInANarrowWindow)
{
    // The shipped German file is copied into LANG under the fixture's folder before
    // SelectLanguage(0, 1031) runs. ShowOldStyleGroup adds the Groups button to the row being
    // measured.
    const QByteArray bytes = test::readFile(QStringLiteral(TELLVANE_SOURCE_DIR "/resources/LANG/DE.txt"));
    QDir(dir.path()).mkpath(u"LANG"_s);
    test::writeFile(dir.file(u"LANG/DE.txt"_s), bytes);
    language().SelectLanguage(0, 1031);
    settingsRecord().ShowOldStyleGroup = true;
    publishSettings(settingsRecord());
    auto w = makeWindow();
    w->resize(1024, 600);
    w->show();
    QApplication::processEvents();
    for (int c : {cmd::New, cmd::Reply, cmd::Forward, cmd::Delete, cmd::Paste, cmd::Call, cmd::Search,
                  cmd::AutoReply, cmd::Sync, cmd::Groups, cmd::Rules, cmd::Settings}) {
        QToolButton* b = w->Bar().Button(c);
        ASSERT_TRUE(b) << c;
        // A button at least as wide as its size hint has room for its whole caption.
        EXPECT_GE(b->width(), b->sizeHint().width()) << qPrintable(b->text());
    }
    // At 1024 pixels, Cut shows its icon alone and keeps a tooltip. At 1400, Cut and Copy show
    // their text beside the icon again.
    EXPECT_EQ(w->Bar().Button(cmd::Cut)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(w->Bar().Button(cmd::Cut)->toolTip().isEmpty());
    w->resize(1400, 600);
    QApplication::processEvents();
    EXPECT_EQ(w->Bar().Button(cmd::Cut)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(w->Bar().Button(cmd::Copy)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST_F(MainWindowCommands, RecentListShowsTheNewestRecipientsAndOpensThem)
{
    recentNumbers().Clear();
    // Twelve recipients, each put at the front. The list keeps ten, starting with i = 11 in the
    // form number <name>, and the profile's RecentList/Entry1 holds that same line.
    for (int i = 0; i < 12; ++i)
        recentNumbers().PutAtFront(u"Name %1"_s.arg(i), u"+49%1"_s.arg(i));
    auto w = makeWindow();
    w->RefreshRecentList();
    const QStringList recent = w->Bar().RecentList();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), u"+4911 <Name 11>"_s);
    EXPECT_EQ(openProfile()->value(u"RecentList/Entry1"_s).toString(), recent.front());
    // RecentFirst sends to the newest entry; its recipient text is the number followed by a space.
    EXPECT_TRUE(w->RunCommand(cmd::RecentFirst));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].recipientText, u"+4911 "_s);
    recentNumbers().Clear();
}

TEST_F(MainWindowCommands, ListMenuOffersTheReadStateItDoesNotHave)
{
    auto w = makeWindow();
    // true asks for the menu of an unread row, whose first entry is MarkRead; false gives
    // MarkUnread first. SendAgain is disabled in both.
    QMenu* unread = w->ListMenu(true);
    QMenu* read = w->ListMenu(false);
    EXPECT_EQ(unread->actions().front()->data().toInt(), cmd::MarkRead);
    EXPECT_EQ(read->actions().front()->data().toInt(), cmd::MarkUnread);
    for (QMenu* menu : {unread, read})
        for (QAction* a : menu->actions()) {
            // Saving as an appointment or a note can never work here: not offered at all.
            if (a->data().toInt() == cmd::SaveAppointment || a->data().toInt() == cmd::SaveNote)
                EXPECT_FALSE(a->isVisible()) << a->data().toInt();
            if (a->data().toInt() == cmd::SendAgain) EXPECT_FALSE(a->isEnabled());
        }
}

TEST_F(MainWindowCommands, PopUpActionsReachTheView)
{
    const int user = addUserFolder(u"Work"_s);
    const std::int32_t incoming = add(1, u"e1"_s, u"1"_s, u"A"_s, u"hello"_s, 1);
    // A newer SMS came in after the pop-up showed the first: the delete still takes the pop-up's own.
    const std::int32_t newer = add(1, u"e0"_s, u"0"_s, u"Z"_s, u"newer"_s, 3);
    auto w = makeWindow();
    linkState().lastIncomingId = newer;
    linkState().newMessageArrived = true;
    // A notice carries its kind, an action (99 for this delete) and the message id. Besides the
    // deletion, the new-message flag is cleared.
    Notice deleteShown{UM_POPUP_ACTION, 99, incoming};
    w->HandleViewNotice(deleteShown);
    EXPECT_FALSE(store().inbox.FindById(incoming));
    EXPECT_TRUE(store().inbox.FindById(newer));
    EXPECT_EQ(store().wastebasket.Count(), 1);
    EXPECT_EQ(w->View().Model()->MessageCount(), 1);
    EXPECT_FALSE(linkState().newMessageArrived);
    // The newer message is removed directly so it does not enter the next part.
    store().inbox.DeleteById(newer);

    const std::int32_t next = add(1, u"e2"_s, u"2"_s, u"B"_s, u"open me"_s, 2);
    w->View().ShowFolder(user);
    // Action 1 switches from the user folder to folder 1 and selects the notice's message.
    Notice open{UM_POPUP_ACTION, 1, next};
    w->HandleViewNotice(open);
    EXPECT_EQ(w->View().CurrentFolder(), 1);
    EXPECT_EQ(w->View().SelectedLocalIds(), QList<std::int32_t>{next});

    w->View().ShowFolder(user); // stores Folder
    w->View().ShowFolder(3);
    settingsRecord().Folder = user;
    publishSettings(settingsRecord());
    // Action 98 goes from folder 3 to the folder stored in settings, here the user folder.
    Notice back{UM_POPUP_ACTION, 98, 0};
    w->HandleViewNotice(back);
    EXPECT_EQ(w->View().CurrentFolder(), user);
    // Put back here because TearDown does not reset lastIncomingId.
    linkState().lastIncomingId = -1;
}

TEST_F(MainWindowCommands, DeleteTakesEverySelectedRowOfAUserFolder)
{
    const int f = addUserFolder(u"Work"_s);
    QList<std::int32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids << add(f, u"u%1"_s.arg(i), u"1"_s, u"A"_s, u"t"_s, i);
    auto w = makeWindow();
    w->View().ShowFolder(f);
    w->View().SelectLocalId(ids[1]);
    // true adds a row to the selection, giving rows 1, 3 and 4.
    w->View().SelectLocalId(ids[3], true);
    w->View().SelectLocalId(ids[4], true);
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    EXPECT_EQ(store().user.Records(f).size(), 2u);
    EXPECT_EQ(store().wastebasket.Count(), 3);
    EXPECT_EQ(w->View().Model()->MessageCount(), 2);
    EXPECT_EQ(moves.size(), 3);
    // A user folder's message records the same folder on both sides of its move.
    EXPECT_TRUE(moves.contains(u"u3:%1>%1:1"_s.arg(f)))
        << "the phone keeps its copy of a user folder's message";
}

// The web site's pages open in the browser (here a stand-in opener that notes what it was given), on
// the site of the one setting.
TEST_F(MainWindowCommands, WebsiteAndProblemReportOpenThePagesOfTheSiteSetting)
{
    const QString opener = dir.file(u"opener.sh"_s);
    const QString opened = dir.file(u"opened.txt"_s);
    // A shell script that appends its first argument as a line to opened.txt, given owner execute
    // permission. TELLVANE_OPENER points the window at it.
    test::writeFile(opener, QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TELLVANE_OPENER", opener.toUtf8());
    openProfile()->setValue(u"settings/VendorSite"_s, u"https://sms.example.org/"_s);
    auto window = makeWindow();

    // The tray's signal opens the site. The problem report entry, placed before Exit in the
    // application menu, opens report.aspx on the same site.
    Q_EMIT window->Tray().websiteRequested();
    QAction* report = window->findChild<QAction*>(u"reportProblem"_s);
    ASSERT_TRUE(report);
    const QList<QAction*> menu = window->findChild<Ribbon*>()->ApplicationMenu()->actions();
    EXPECT_LT(menu.indexOf(report), menu.indexOf(window->findChild<Ribbon*>()->Action(cmd::Exit)));
    report->trigger();
    const QByteArray site = "https://sms.example.org/\n", page = "https://sms.example.org/report.aspx\n";
    // Polls until both lines have been written.
    EXPECT_TRUE(test::waitFor([&] { return test::readFile(opened).size() >= site.size() + page.size(); }));
    // Two openers run at once: either may write first.
    const QByteArray got = test::readFile(opened);
    EXPECT_TRUE(got == site + page || got == page + site) << got.constData();
    qunsetenv("TELLVANE_OPENER");
}

TEST_F(BalloonStyleCommands, DeleteWithoutASelectedBubbleTakesTheChosenCorrespondentsThread)
{
    add(1, u"a1"_s, u"+4915"_s, u"Ann"_s, u"from Ann"_s, 1);
    add(1, u"b1"_s, u"+4916"_s, u"Bob"_s, u"from Bob"_s, 2);
    add(3, u"b2"_s, u"+4916"_s, u"Bob"_s, u"to Bob"_s, 3);
    auto w = makeWindow();
    ConversationPane* pane = openConversations(*w);
    ASSERT_NE(pane, nullptr);
    // A bubble of Ann clicked, then Bob chosen: Bob's thread is the one to go.
    pane->SelectCorrespondent(rowOf(pane, u"+4915"_s));
    clickBubble(pane->Bubbles(), 0, false);
    // Bob is chosen after a bubble of Ann was clicked; rowOf finds each correspondent's row by
    // number.
    pane->SelectCorrespondent(rowOf(pane, u"+4916"_s));
    ASSERT_EQ(pane->Bubbles()->Number(), u"+4916"_s);
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    // The thread delete asks GetText(440) first. answer is true here, so Bob's received and sent
    // messages go.
    EXPECT_EQ(questions.value(0), GetText(440));
    EXPECT_EQ(store().wastebasket.Count(), 2);
    EXPECT_EQ(store().inbox.Count(), 1);
    EXPECT_EQ(store().inbox.Records().front().EntryId, u"a1"_s) << "Ann's thread stays";
    EXPECT_EQ(store().sent.Count(), 0);
    EXPECT_FALSE(moves.contains(u"a1:1>2:1"_s));

    // No bubble clicked at all: Delete still takes the thread on show.
    QApplication::processEvents();
    // After events are processed, the pane shows Ann, the one correspondent left.
    ASSERT_EQ(pane->Bubbles()->Number(), u"+4915"_s);
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    EXPECT_EQ(store().inbox.Count(), 0);
    EXPECT_EQ(store().wastebasket.Count(), 3);
}

TEST_F(BalloonStyleCommands, DeleteWithSelectedBubblesTakesOnlyThoseMessages)
{
    add(1, u"a1"_s, u"+4915"_s, u"Ann"_s, u"one"_s, 1);
    add(1, u"a2"_s, u"+4915"_s, u"Ann"_s, u"two"_s, 2);
    auto w = makeWindow();
    ConversationPane* pane = openConversations(*w);
    ASSERT_NE(pane, nullptr);
    clickBubble(pane->Bubbles(), 0, false); // the newest, "two"
    EXPECT_TRUE(w->RunCommand(cmd::Delete));
    // Deleting selected bubbles asks nothing, and only the newest message goes.
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(store().inbox.Count(), 1);
    EXPECT_EQ(store().inbox.Records().front().EntryId, u"a1"_s);
}

TEST_F(BalloonStyleCommands, CopyFollowsTheSelectedBubbles)
{
    add(1, u"a1"_s, u"+4915"_s, u"Ann"_s, u"one"_s, 1);
    add(1, u"a2"_s, u"+4915"_s, u"Ann"_s, u"two"_s, 2);
    auto w = makeWindow();
    ConversationPane* pane = openConversations(*w);
    ASSERT_NE(pane, nullptr);
    QAction* copy = w->Bar().Action(cmd::Copy);
    // UpdateCommands brings the ribbon up to date; the bubble clicks that follow update Copy
    // without another call.
    w->UpdateCommands();
    EXPECT_FALSE(copy->isEnabled()) << "nothing selected";
    clickBubble(pane->Bubbles(), 0, false);
    clickBubble(pane->Bubbles(), 1, true);
    EXPECT_TRUE(copy->isEnabled()) << "the ribbon follows the bubbles";
    QApplication::clipboard()->clear();
    EXPECT_TRUE(w->RunCommand(cmd::Copy));
    // The copied text joins the selected messages newest first, with CRLF between them.
    EXPECT_EQ(QApplication::clipboard()->text(), u"two\r\none"_s);
}

TEST_F(MainWindowCommands, MenusInGermanTakeTheirOwnTextsAndLeaveTheRibbonAlone)
{
    QDir(dir.path()).mkpath(u"LANG"_s);
    const QString german = u"24100\tAls gelesen markieren\r\n"
                           u"24105\tLöschen\r\n"
                           u"24200\tAls ungelesen markieren\r\n"
                           u"24500\tNeuer Ordner\r\n"
                           u"23100\tTellvane öffnen\r\n"
                           u"23101\tZur Webseite\r\n"
                           u"23102\tB&eenden\r\n"
                           u"20106\t&Löschen...\r\n"_s;
    // The lines pair text ids with texts and are written as UTF-16 LE. The list menu, folder menu,
    // tray and application menu each read their own ids.
    test::writeFile(dir.file(u"LANG/DE.txt"_s), EncodeLanguageLines(german, LanguageFileEncoding::Utf16Le, true));
    language().SelectLanguage(0, 1031);
    auto w = makeWindow();
    const auto textOf = [](QMenu* menu, int command) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == command) return a->text();
        return QString();
    };
    QMenu* unread = w->ListMenu(true);
    QMenu* read = w->ListMenu(false);
    EXPECT_EQ(textOf(unread, cmd::MarkRead), u"Als gelesen markieren"_s);
    EXPECT_EQ(textOf(unread, cmd::Delete), u"Löschen"_s);
    EXPECT_EQ(textOf(read, cmd::MarkUnread), u"Als ungelesen markieren"_s);
    EXPECT_EQ(textOf(w->FolderMenu(), cmd::NewFolder), u"Neuer Ordner"_s);
    for (QMenu* menu : {unread, read})
        for (QAction* a : menu->actions())
            EXPECT_FALSE(a->text() == u"Tellvane öffnen"_s || a->text() == u"Zur Webseite"_s ||
                         a->text() == u"B&eenden"_s)
                << "the tray's texts in the list menu: " << a->data().toInt();
    EXPECT_EQ(w->Bar().Action(cmd::Delete)->text(), u"&Löschen..."_s) << "the application menu keeps its text";
    EXPECT_EQ(w->Bar().Action(cmd::MarkRead)->text(), QString()) << "the ribbon has no Mark as read";

    // The context menu's entries run their commands with the rules of the window.
    const std::int32_t id = add(1, u"e1"_s, u"1"_s, u"A"_s, u"hello"_s, 1);
    // FillList puts the new message in the view before it becomes the context message.
    // ListMenu(true) is called again so the entries follow it, and the test then checks the menu
    // pointer taken earlier.
    w->View().FillList();
    w->View().SetContextMessage(id);
    w->ListMenu(true);
    for (QAction* a : unread->actions())
        if (a->data().toInt() == cmd::Delete) {
            EXPECT_TRUE(a->isEnabled());
            a->trigger();
        }
    EXPECT_EQ(store().inbox.Count(), 0);

    const QList<QAction*> tray = w->Tray().Menu()->actions();
    // Entries 0, 1 and 3 carry the German texts; entry 2 is not checked.
    ASSERT_EQ(tray.size(), 4);
    EXPECT_EQ(tray[0]->text(), u"Tellvane öffnen"_s);
    EXPECT_EQ(tray[1]->text(), u"Zur Webseite"_s);
    EXPECT_EQ(tray[3]->text(), u"B&eenden"_s);
    language().SelectLanguage(-1, 0);
}

TEST_F(MainWindowCommands, FirstStartWelcomesRunsTheGuideAndFillsTheStatusPanes)
{
    int guides = 0;
    // Counts the guide's runs, so the later start can show that the guide is not run again.
    windowSeams().runConnectionGuide = [&guides](QWidget*) {
        ++guides;
        settingsRecord().ShowGuide = false; // as finishing the guide does
        publishSettings(settingsRecord());
    };
    settingsRecord().ShowGuide = true;
    publishSettings(settingsRecord());
    auto w = makeWindow();
    // Before Started, the status panes hold placeholder text: five spaces, and the count 0 between
    // dashes.
    EXPECT_EQ(w->Status().Text(3), u"     "_s);
    EXPECT_EQ(w->Status().Text(4), u" - 0 - "_s);
    // Started(true) with ShowGuide set runs the guide and adds the Administrator welcome to the
    // inbox. The inbox is then shown with the welcome selected.
    w->Started(true);
    QApplication::processEvents();
    EXPECT_EQ(guides, 1);
    ASSERT_EQ(store().inbox.Count(), 1);
    const MessageRecord welcome = store().inbox.Records().front();
    EXPECT_TRUE(welcome.Flags & flags::Admin);
    EXPECT_EQ(welcome.Name, u"Administrator"_s);
    EXPECT_TRUE(welcome.Text.startsWith(GetText(401))) << qPrintable(welcome.Text);
    EXPECT_TRUE(welcome.Text.endsWith(u"Thank you for using Tellvane."_s)) << qPrintable(welcome.Text);
    EXPECT_EQ(w->View().CurrentFolder(), folder::Inbox);
    EXPECT_EQ(w->View().SelectedLocalIds(), QList<std::int32_t>{welcome.LocalId});

    // A later start neither welcomes again nor shows the finished guide.
    auto later = makeWindow();
    later->Started(false);
    QApplication::processEvents();
    EXPECT_EQ(guides, 1);
    EXPECT_EQ(store().inbox.Count(), 1);
}

// With the German file shipped with the program, the welcome's closing sentence, the problem report's
// entry and the looks are German too, and the window asks for no number that the file lacks.
TEST_F(MainWindowCommands, GermanWelcomeProblemReportAndLooksComeFromTheShippedFile)
{
    const QByteArray bytes = test::readFile(QStringLiteral(TELLVANE_SOURCE_DIR "/resources/LANG/DE.txt"));
    ASSERT_FALSE(bytes.isEmpty());
    QDir(dir.path()).mkpath(u"LANG"_s);
    test::writeFile(dir.file(u"LANG/DE.txt"_s), bytes);
    const QHash<int, QString> de = ParseLanguageLines(DecodeLanguageFile(bytes));
    language().SelectLanguage(0, 1031);
    settingsRecord().ShowGuide = false;
    publishSettings(settingsRecord());
    // hostAddress is stubbed so the welcome's address is known; it is reset right after Started.
    dialogServices().hostAddress = [] { return u"192.0.2.7"_s; };
    auto w = makeWindow();
    w->Started(true);
    QApplication::processEvents();
    ResetDialogServices();
    ASSERT_EQ(store().inbox.Count(), 1);
    const QString welcome = store().inbox.Records().front().Text;
    // The welcome is text 401, a space, text 345, a colon, the address, a full stop and text
    // 31001, all from the German file.
    EXPECT_EQ(welcome, de.value(401) + u' ' + de.value(345) + u": 192.0.2.7. "_s + de.value(31001));
    EXPECT_FALSE(welcome.contains(u"Thank you"_s)) << qPrintable(welcome);
    QAction* report = w->findChild<QAction*>(u"reportProblem"_s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->text(), de.value(31002));
    const QList<QAction*> looks = w->Bar().StyleMenu()->actions();
    // Four looks, whose captions are texts 31200 to 31203.
    ASSERT_EQ(looks.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(looks[i]->text(), de.value(31200 + i)) << i;
    recentNumbers().Clear();
    w->RefreshRecentList();
    // With the recent list empty, the ribbon shows the greyed entry named recentListEmpty.
    const auto* none = w->Bar().findChild<QAction*>(u"recentListEmpty"_s);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), de.value(kMainWindowTexts + 4));
    EXPECT_EQ(language().MissingNoticeCounter(), 0) << "a number the German file lacks";
}

// The print menu is as wide as its section title, which in German is longer than its entries.
TEST_F(MainWindowCommands, PrintMenuShowsItsWholeSectionTitle)
{
    const QByteArray bytes = test::readFile(QStringLiteral(TELLVANE_SOURCE_DIR "/resources/LANG/DE.txt"));
    QDir(dir.path()).mkpath(u"LANG"_s);
    test::writeFile(dir.file(u"LANG/DE.txt"_s), bytes);
    // Text 3267 of the shipped file is the section title being measured.
    const QString title = ParseLanguageLines(DecodeLanguageFile(bytes)).value(3267);
    ASSERT_FALSE(title.isEmpty());
    language().SelectLanguage(0, 1031);
    auto w = makeWindow();
    QMenu* print = nullptr;
    // The print menu is the application menu's submenu that holds the Print action. popup lays it
    // out so its width is real, and 16 pixels are allowed beyond the title's text.
    for (QAction* a : w->Bar().ApplicationMenu()->actions())
        if (a->menu() && a->menu()->actions().contains(w->Bar().Action(cmd::Print))) print = a->menu();
    ASSERT_TRUE(print);
    print->popup(QPoint(0, 0));
    EXPECT_GE(print->width(), print->fontMetrics().horizontalAdvance(title) + 16);
    print->hide();
}

TEST_F(MainWindowCommands, RecentListFollowsTheSends)
{
    recentNumbers().Clear();
    recentNumbers().PutAtFront(u"Ann"_s, u"+4915"_s);
    auto w = makeWindow();
    w->RefreshRecentList();
    ASSERT_EQ(w->Bar().RecentList().value(0), u"+4915 <Ann>"_s);
    recentNumbers().PutAtFront(u"Bob"_s, u"+4916"_s); // what a send does
    // UM_RECENT_CHANGED makes the window read the recent list again, as after a send.
    Notice changed{UM_RECENT_CHANGED, 0, 0};
    w->HandleViewNotice(changed);
    EXPECT_EQ(w->Bar().RecentList().value(0), u"+4916 <Bob>"_s);
    EXPECT_EQ(w->Bar().RecentList().size(), 2);
    recentNumbers().Clear();
}

// An empty recent list still opens and shows one greyed entry that says so and runs no command;
// the entry goes when there are recipients and comes back when the list is empty again.
TEST_F(MainWindowCommands, EmptyRecentListShowsAGreyedEntry)
{
    recentNumbers().Clear();
    int commands = 0;
    auto w = makeWindow();
    auto* menu = w->Bar().ApplicationMenu()->findChild<QMenu*>(u"recentList"_s);
    ASSERT_TRUE(menu);
    // Counts every command the ribbon emits, with the menu as the connection's context object.
    QObject::connect(&w->Bar(), &Ribbon::commandTriggered, menu, [&commands] { ++commands; });
    const auto entries = [menu] {
        QList<QAction*> shown;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) shown << a;
        return shown;
    };
    // Passes through empty, one recipient, then empty again. Each time the menu stays enabled and
    // shows exactly one non-separator entry.
    for (const bool withRecipient : {false, true, false}) {
        if (withRecipient)
            recentNumbers().PutAtFront(u"Ann"_s, u"+4915"_s);
        else
            recentNumbers().Clear();
        w->RefreshRecentList();
        EXPECT_TRUE(menu->isEnabled()) << withRecipient;
        const QList<QAction*> shown = entries();
        ASSERT_EQ(shown.size(), 1) << withRecipient;
        if (withRecipient) {
            EXPECT_EQ(shown[0], w->Bar().Action(cmd::RecentFirst));
            continue;
        }
        // When empty, the entry is the disabled text kMainWindowTexts + 4. Triggering it emits no
        // command and opens no send window.
        EXPECT_EQ(shown[0]->text(), GetText(kMainWindowTexts + 4));
        EXPECT_FALSE(shown[0]->isEnabled());
        shown[0]->trigger();
        EXPECT_EQ(commands, 0);
        EXPECT_TRUE(sends.empty());
    }
}
