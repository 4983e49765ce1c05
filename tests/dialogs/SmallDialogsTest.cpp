/*
 * Exercises the small dialogs through the shared dialog fixture: the About box's version text and
 * folder buttons, the print options that report a date and a copy choice only after OK, and the
 * folder picker. Picker tests feed in sample folder records and read the built tree back as
 * slash-joined paths. They then drive selection, OK, the sync box and the new-folder callback, and
 * observe shared state such as appVersion, opened, answerText, textQuestions and messages.
 */
#include "ui/dialogs/SmallDialogs.h"

#include "tests/dialogs/DialogFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Adds nothing to the shared dialog fixture; it only gives these tests their own suite name.
class SmallDialogsTest : public tv::test::DialogTest {};

// Climbs from the item to the root and prepends each column-0 text, so "Old" under "Work" under
// "Inbox" gives "Inbox/Work/Old"; a null item gives an empty string.
QString PathOf(const QTreeWidgetItem* item)
{
    QString path;
    for (; item; item = item->parent())
        path = path.isEmpty() ? item->text(0) : item->text(0) + u"/"_s + path;
    return path;
}

// Each record is name, level, folder id and parent id. Conversations (6) must be hidden, "Below
// conversations" hangs under it, and "Lost parent" points at 555, which no record has. The
// expected paths show both of those land at the top level.
std::vector<FolderRecord> SampleFolders()
{
    // Out of order on purpose: a child listed before its parent still lands under it.
    return {
        {u"Old"_s, 2, 100001, 100000, 0},
        {u"Conversations"_s, 0, 6, 0, 0},
        {u"Inbox"_s, 0, 1, 0, 0},
        {u"Deleted"_s, 0, 2, 0, 0},
        {u"Sent Items"_s, 0, 3, 0, 0},
        {u"Drafts"_s, 0, 4, 0, 0},
        {u"Work"_s, 1, 100000, 1, 0},
        {u"Lost parent"_s, 1, 100002, 555, 0},
        {u"Below conversations"_s, 1, 100003, 6, 0},
    };
}

} // namespace

// The version text is empty until appVersion is assigned, and the two buttons report the logs
// folder and then the data folder to opened, in click order.
TEST_F(SmallDialogsTest, AboutShowsThePhoneAppVersionAndOpensTheLogAndDataFolders)
{
    {
        // Built before appVersion is assigned, so it shows what a dialog gets with no version set.
        AboutDialog before;
        EXPECT_TRUE(before.AppVersionText().isEmpty());
    }
    appVersion = u"3.4.1"_s;
    AboutDialog about;
    EXPECT_EQ(about.AppVersionText(), u"3.4.1"_s);
    about.findChild<QPushButton*>(u"logFiles"_s)->click();
    about.findChild<QPushButton*>(u"databaseFiles"_s)->click();
    EXPECT_EQ(opened, QStringList({paths().logsFolder(), paths().dataFolder}));
}

TEST_F(SmallDialogsTest, PrintOptionsReturnTheDateAndTheCopyChoiceOnlyAfterOk)
{
    // The date given to the constructor becomes the field's starting date; 29 February 2024 is a
    // valid leap day.
    PrintOptionsDialog dialog(nullptr, QDate(2024, 2, 29));
    EXPECT_EQ(dialog.DateField()->date(), QDate(2024, 2, 29));
    dialog.DateField()->setDate(QDate(2023, 12, 31));
    dialog.CopyBox()->setChecked(true);
    // FromDate stays invalid until the dialog is accepted, even though the field already holds a
    // date.
    EXPECT_FALSE(dialog.FromDate().isValid()); // nothing chosen before OK
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FromDate(), QDate(2023, 12, 31));
    EXPECT_TRUE(dialog.CopyToClipboard());

    PrintOptionsDialog cancelled;
    cancelled.CopyBox()->setChecked(true);
    // A rejected dialog reports neither a date nor the ticked copy box.
    cancelled.reject();
    EXPECT_FALSE(cancelled.FromDate().isValid());
    EXPECT_FALSE(cancelled.CopyToClipboard());
}

TEST_F(SmallDialogsTest, SelectFolderBuildsTheTreeWithoutConversationsAndLosesNoFolder)
{
    // Nine records go in and eight paths come out: Conversations is the only one left out, and
    // "Old", listed before its parents, still ends up at "Inbox/Work/Old".
    SelectFolderDialog dialog(SampleFolders(), {});
    QStringList shown;
    for (QTreeWidgetItemIterator it(dialog.Tree()); *it; ++it)
        shown << PathOf(*it);
    shown.sort();
    EXPECT_EQ(shown, QStringList({u"Below conversations"_s, u"Deleted"_s, u"Drafts"_s, u"Inbox"_s,
                                  u"Inbox/Work"_s, u"Inbox/Work/Old"_s, u"Lost parent"_s, u"Sent Items"_s}));
}

TEST_F(SmallDialogsTest, SelectFolderEnablesOkOnlyForAnotherFolder)
{
    // With start folder 1, only the Inbox is greyed. No item starts selected, OK starts disabled,
    // and the sync box stays hidden unless asked for.
    SelectFolderDialog dialog(SampleFolders(), {.startFolder = 1});
    // What the user sees matches OK: nothing is selected, and the start folder is greyed.
    EXPECT_TRUE(dialog.Tree()->selectedItems().isEmpty());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.SyncBox()->isVisibleTo(&dialog));
    for (QTreeWidgetItemIterator it(dialog.Tree()); *it; ++it)
        EXPECT_EQ(bool((*it)->flags() & Qt::ItemIsSelectable), (*it)->text(0) != u"Inbox"_s) << qPrintable(PathOf(*it));

    dialog.accept(); // OK on the start folder does nothing
    // Accepting without picking another folder leaves the result at 0 rather than Accepted.
    EXPECT_EQ(dialog.result(), 0);

    // SelectFolder reports whether the id is offered in the tree; picking the start folder again
    // disables OK.
    ASSERT_TRUE(dialog.SelectFolder(100001));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(dialog.SelectFolder(1));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.SelectFolder(6)); // Conversations is never offered

    ASSERT_TRUE(dialog.SelectFolder(100000));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedFolder(), 100000);
}

TEST_F(SmallDialogsTest, SelectFolderShowsAndReturnsTheSyncBoxWhenAsked)
{
    // The options set the box's visibility and starting check; SyncBoxChecked reads the box as it
    // is after the user's change, so false here.
    SelectFolderDialog dialog(
        SampleFolders(),
        {.startFolder = 3, .showSyncBox = true, .syncBoxChecked = true, .deviceName = u"Pixel of Anna"_s});
    EXPECT_TRUE(dialog.SyncBox()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.SyncBoxChecked());
    dialog.SyncBox()->setChecked(false);
    dialog.SelectFolder(2);
    dialog.accept();
    EXPECT_EQ(dialog.SelectedFolder(), 2);
    EXPECT_FALSE(dialog.SyncBoxChecked());
}

TEST_F(SmallDialogsTest, SelectFolderWithoutAStartFolderOffersEveryFolder)
{
    // A rule that has no folder yet: the Inbox is a target like any other.
    SelectFolderDialog dialog(SampleFolders(), {.startFolder = 0});
    EXPECT_TRUE(dialog.Tree()->selectedItems().isEmpty());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(dialog.SelectFolder(1));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.SelectedFolder(), 1);
}

TEST_F(SmallDialogsTest, SelectFolderMakesANewFolderUnderTheSelectedOneAndSelectsIt)
{
    QList<std::pair<int, QString>> made;
    std::int32_t nextId = 100010;
    SelectFolderDialog dialog(SampleFolders(),
                              {.startFolder = 1, .createFolder = [&](int parent, const QString& name) {
                                   made.append({parent, name});
                                   return nextId;
                               }});
    ASSERT_NE(dialog.NewFolderButton(), nullptr);

    // A text question answered with nullopt counts as cancelled: one question is asked and the
    // callback is never called.
    answerText = std::nullopt; // cancelled: nothing made
    dialog.NewFolderButton()->click();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(textQuestions.size(), 1);

    ASSERT_TRUE(dialog.SelectFolder(100000)); // Work
    // Surrounding spaces are trimmed, so the callback receives "Receipts" with parent 100000, and
    // the new item is selected under Work.
    answerText = u"  Receipts "_s;
    dialog.NewFolderButton()->click();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0], std::make_pair(100000, u"Receipts"_s));
    ASSERT_EQ(dialog.Tree()->selectedItems().size(), 1);
    EXPECT_EQ(PathOf(dialog.Tree()->selectedItems().first()), u"Inbox/Work/Receipts"_s);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // Nothing selected: at the top. A folder that cannot be made says so and adds nothing.
    dialog.Tree()->clearSelection();
    // With nothing selected the new folder's parent is 0. The callback's -1 produces one error
    // message and no "Trips" item anywhere in the tree.
    nextId = -1;
    answerText = u"Trips"_s;
    dialog.NewFolderButton()->click();
    EXPECT_EQ(made.last(), std::make_pair(0, u"Trips"_s));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Error);
    EXPECT_TRUE(dialog.Tree()->findItems(u"Trips"_s, Qt::MatchRecursive).isEmpty());

    // 100010 was returned for "Receipts" earlier, so that item is in the tree and can be chosen
    // and accepted.
    ASSERT_TRUE(dialog.SelectFolder(100010));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedFolder(), 100010);
}
