/*
 * Tests the main window's message view against a store filled by StoreFixture: folder tree,
 * message list, message browser, search bar and column layout. Each test adds messages with
 * add(folder, entry id, number, name, text, order value), where a higher order value is a newer
 * message. It then builds a shown and initialised view and drives it through its methods, key
 * events or header signals. The checks cover model rows, the selection, settings and profile
 * values, and the reads and moves the fixture collects. Folder 1 is the inbox, 3 Sent, 5 the
 * Outbox and 6 Conversations, and addUserFolder adds user folders.
 */
#include "ui/mainview/MainView.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "platform/Profile.h"
#include "tests/mainview/StoreFixture.h"
#include "ui/mainview/FolderTree.h"
#include "ui/mainview/MessageActions.h"
#include "ui/mainview/MessageModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

using namespace tv;

namespace {

class MainViewTest : public test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The conversation notice is replaced by a counter, so a test can count how often it would
        // appear.
        MainView::conversationInfoBox() = [this](QWidget*) { ++infoBoxes; };
    }
    std::unique_ptr<MainView> makeView()
    {
        // The view is shown at a fixed size before Initialise, so widths and scroll positions are
        // measured on a laid-out list.
        auto v = std::make_unique<MainView>();
        v->resize(900, 600);
        v->show();
        v->Initialise();
        return v;
    }
    static QList<int> rowIds(MainView& v)
    {
        QList<int> ids;
        for (const MessageRecord& r : v.Model()->Records())
            ids << r.LocalId;
        return ids;
    }
    int infoBoxes = 0;
};

} // namespace

TEST_F(MainViewTest, FoldersShowTheirOwnMessagesAndTheChoiceIsStored)
{
    const int user = addUserFolder(u"Work"_s);
    add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"inbox one"_s, 1);
    add(1, u"e2"_s, u"+4916"_s, u"Bob"_s, u"inbox two"_s, 2);
    add(3, u"e3"_s, u"+4915"_s, u"Ann"_s, u"sent"_s, 3);
    add(user, u"e4"_s, u"+4917"_s, u"Cid"_s, u"work"_s, 4);
    // user + 1 is a folder the tree does not have. Its message is counted in none of the cases
    // below, so user shows 1.
    add(user + 1, u"e5"_s, u"+4918"_s, u"Dan"_s, u"other user folder"_s, 5);
    // List style is published before the view is built. In it, the first visit to Conversations
    // shows the notice, and the final check counts it once.
    settingsRecord().ListStyle = 0; // "List"
    publishSettings(settingsRecord());
    auto v = makeView();
    int lastCount = -1;
    QObject::connect(v.get(), &MainView::countChanged, [&](int n) { lastCount = n; });

    // Cases: Conversations (6) counts 3, the two inbox messages and the sent one but no user
    // folder's message, and folder 2 is empty. Each switch emits countChanged and writes the
    // folder to both the settings record and the profile.
    EXPECT_EQ(v->CurrentFolder(), 1);
    EXPECT_EQ(v->Model()->MessageCount(), 2);
    EXPECT_EQ(v->Tree()->FolderIdOf(v->Tree()->currentItem()), 1);
    struct Case {
        int folder;
        int count;
    } cases[] = {{3, 1}, {user, 1}, {2, 0}, {6, 3}, {1, 2}};
    for (const Case& c : cases) {
        v->Tree()->setCurrentItem(v->Tree()->ItemOf(c.folder));
        EXPECT_EQ(v->CurrentFolder(), c.folder);
        EXPECT_EQ(v->Model()->MessageCount(), c.count) << "folder " << c.folder;
        EXPECT_EQ(lastCount, c.count);
        EXPECT_EQ(settingsRecord().Folder, c.folder);
        EXPECT_EQ(openProfile()->value(u"settings/Folder"_s).toInt(), c.folder);
    }
    EXPECT_EQ(v->Tree()->ItemOf(5), nullptr) << "the Outbox is no tree entry";
    EXPECT_EQ(infoBoxes, 1) << "the Conversations notice in the List style";
}

TEST_F(MainViewTest, RapidMovesRenderOnlyWhereTheSelectionStops)
{
    for (int i = 0; i < 100; ++i)
        add(1, u"e%1"_s.arg(i), u"+49%1"_s.arg(i), u"N%1"_s.arg(i), u"<b>text</b> %1"_s.arg(i), i);
    auto v = makeView();
    QList<std::int32_t> rendered;
    QObject::connect(v.get(), &MainView::messageRendered, [&](std::int32_t id) { rendered << id; });
    const QList<int> ids = rowIds(*v);
    // A hundred selection changes come in a row with events processed between them, yet only the
    // last one renders. The test waits for that single render before comparing.
    for (int i = 0; i < 100; ++i) {
        v->SelectLocalId(ids[i]);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitFor([&] { return !rendered.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rendered, QList<std::int32_t>{ids[99]});
    // The message text is shown as text, never as markup.
    EXPECT_TRUE(v->Browser()->toPlainText().contains(u"<b>text</b> "_s));
}

TEST_F(MainViewTest, LeavingAShownMessageMarksItReadForThePhone)
{
    const std::int32_t first = add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"a"_s, 2);
    const std::int32_t second = add(1, u"e2"_s, u"+4916"_s, u"Bob"_s, u"b"_s, 1);
    // Showing one message and then leaving it for another has to clear this flag.
    linkState().newMessageArrived = true;
    auto v = makeView();
    // Showing a message reports nothing. Only when another is shown is the one left marked read in
    // the store and reported.
    v->SelectLocalId(first);
    v->ShowSelectedMessage();
    EXPECT_TRUE(reads.isEmpty());
    v->SelectLocalId(second);
    v->ShowSelectedMessage();
    MessageRecord m;
    ASSERT_TRUE(store().inbox.FindById(first, &m));
    EXPECT_TRUE(m.Flags & flags::Read);
    EXPECT_EQ(reads, QStringList{u"e1:1:1"_s});
    EXPECT_FALSE(linkState().newMessageArrived);
    EXPECT_FALSE(ShowsUnread(v->Model()->RecordAt(v->Model()->IndexOfLocalId(first))->Flags));

    // A message already read is not reported again.
    v->SelectLocalId(first);
    v->ShowSelectedMessage();
    // Leaving e2 reports it now. e1, already read, is not reported a second time.
    v->SelectLocalId(second);
    v->ShowSelectedMessage();
    EXPECT_EQ(reads, (QStringList{u"e1:1:1"_s, u"e2:1:1"_s}));
}

TEST_F(MainViewTest, AMessageWrittenHereNamesItsRecipient)
{
    const std::int32_t received = add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"hi"_s, 2);
    const std::int32_t sent = add(3, u"e2"_s, u"+4916"_s, u"Bob"_s, u"yo"_s, 1);
    auto v = makeView();
    // The two labels are language texts 212 and 204, and shownLabel returns whichever one the
    // browser shows.
    const QString from = GetText(212, true), to = GetText(204, true);
    auto shownLabel = [&](std::int32_t id) {
        v->SelectLocalId(id);
        v->ShowSelectedMessage();
        const QString shown = v->Browser()->toPlainText();
        return shown.contains(to) ? to : shown.contains(from) ? from : shown;
    };
    EXPECT_EQ(shownLabel(received), from);
    v->Tree()->setCurrentItem(v->Tree()->ItemOf(3));
    EXPECT_EQ(shownLabel(sent), to);
    // In Conversations each entry takes the label of its own message: the sent "yo" names its
    // recipient and the received "hi" its sender.
    v->Tree()->setCurrentItem(v->Tree()->ItemOf(6));
    const QList<int> entries = rowIds(*v);
    ASSERT_EQ(entries.size(), 2);
    for (const std::int32_t id : entries) {
        const MessageRecord* entry = v->Model()->RecordAt(v->Model()->IndexOfLocalId(id));
        ASSERT_TRUE(entry);
        EXPECT_EQ(shownLabel(id), entry->Text == u"yo"_s ? to : from) << entry->Text.toStdString();
    }
}

TEST_F(MainViewTest, DroppingMessagesMovesThemAndQueuesTheMoves)
{
    const int user = addUserFolder(u"Work"_s);
    QList<std::int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids << add(1, u"e%1"_s.arg(i), u"+4915"_s, u"Ann"_s, u"t%1"_s.arg(i), i);
    auto v = makeView();
    const QList<std::int32_t> dragged = {ids[3], ids[2], ids[1]};
    // MoveMessages returns how many messages moved. The three are dragged in order 3, 2, 1 but
    // queued as e1, e2, e3, so the queue does not follow the drag order.
    EXPECT_EQ(v->MoveMessages(dragged, user), 3);
    EXPECT_EQ(v->Model()->MessageCount(), 1);
    EXPECT_EQ(store().inbox.Count(), 1);
    EXPECT_EQ(store().conv.Count(), 1) << "the moved messages leave their conversation";
    const std::vector<MessageRecord> moved = store().user.Records(user);
    ASSERT_EQ(moved.size(), 3u);
    for (const MessageRecord& m : moved) {
        EXPECT_EQ(m.FolderId, user);
        EXPECT_FALSE(ids.contains(m.LocalId)) << "a moved message gets a new LocalId";
    }
    EXPECT_EQ(moves,
              (QStringList{u"e1:1>%1:1"_s.arg(user), u"e2:1>%1:1"_s.arg(user), u"e3:1>%1:1"_s.arg(user)}));

    moves.clear();
    // Conversations is no drop target: nothing moves and nothing is queued.
    EXPECT_EQ(v->MoveMessages({ids[0]}, 6), 0) << "Conversations takes no drop";
    EXPECT_TRUE(moves.isEmpty());

    // Out of the Conversations folder the message behind the entry moves.
    v->ShowFolder(6);
    // An entry in Conversations stands for the message behind it, so moving it empties the inbox.
    const std::int32_t entry = v->Model()->Records().front().LocalId;
    EXPECT_EQ(v->MoveMessages({entry}, user), 1);
    EXPECT_EQ(store().inbox.Count(), 0);
    EXPECT_EQ(moves, QStringList{u"e0:1>%1:1"_s.arg(user)});
}

TEST_F(MainViewTest, SystemFoldersKeepTheirNamesUserFoldersAreRenamed)
{
    const int user = addUserFolder(u"Work"_s);
    auto v = makeView();
    QTreeWidgetItem* inbox = v->Tree()->ItemOf(1);
    // A system folder refuses the rename: its item text goes back to Inbox and the stored name is
    // unchanged.
    inbox->setText(0, u"Renamed"_s);
    EXPECT_EQ(inbox->text(0), u"Inbox"_s);
    FolderRecord f;
    ASSERT_TRUE(store().folders.FindById(1, &f));
    EXPECT_EQ(f.Name, u"Inbox"_s);

    // A user folder's new name is trimmed of spaces, then stored, shown and queued as a move
    // record.
    v->Tree()->ItemOf(user)->setText(0, u"  Private "_s);
    ASSERT_TRUE(store().folders.FindById(user, &f));
    EXPECT_EQ(f.Name, u"Private"_s);
    EXPECT_EQ(v->Tree()->ItemOf(user)->text(0), u"Private"_s);
    EXPECT_TRUE(moves.contains(u"Private:%1>%1:4"_s.arg(user)));
}

TEST_F(MainViewTest, SelectAllIsRefusedInConversations)
{
    for (int i = 0; i < 3; ++i)
        add(1, u"e%1"_s.arg(i), u"+4915%1"_s.arg(i), u"A"_s, u"t"_s, i);
    auto v = makeView();
    // In a normal folder, Ctrl+A selects all 3 rows. The same event in Conversations selects
    // nothing.
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"a"_s);
    QCoreApplication::sendEvent(v->List(), &ctrlA);
    EXPECT_EQ(v->SelectedCount(), 3);
    v->ShowFolder(6);
    QCoreApplication::sendEvent(v->List(), &ctrlA);
    EXPECT_EQ(v->SelectedCount(), 0);
}

// Stored widths are fractions of the list viewport's width, written as six-decimal strings. At a
// viewport 1000 pixels wide, column 3 gets about 100 pixels, within 1%.
TEST_F(MainViewTest, StoredColumnFractionsSurviveAResize)
{
    {
        auto profile = openProfile();
        profile->setValue(u"ListView/Columns"_s, 4);
        const char* fractions[] = {"0.300000", "0.300000", "0.300000", "0.100000"};
        for (int i = 0; i < 4; ++i)
            profile->setValue(u"ListView/Column%1"_s.arg(i), QString::fromLatin1(fractions[i]));
    }
    auto v = makeView();
    for (int width : {900, 1400}) {
        v->resize(width, 600);
        QCoreApplication::processEvents();
        // Restoring after each resize applies the same fractions to the new width rather than
        // keeping the old pixel sizes.
        v->RestoreColumnWidths();
        const double client = v->List()->viewport()->width();
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(v->List()->header()->sectionSize(c) / client, c == 3 ? 0.1 : 0.3, 0.01) << width;
    }
    v->List()->header()->resizeSection(0, int(v->List()->viewport()->width() * 0.5));
    // Storing writes the column count and each width as a fraction again: column 0, set to half
    // the viewport, is read back as about 0.5.
    v->StoreColumnWidths();
    EXPECT_EQ(openProfile()->value(u"ListView/Columns"_s).toInt(), 4);
    EXPECT_NEAR(openProfile()->value(u"ListView/Column0"_s).toString().toDouble(), 0.5, 0.01);
}

// The date of an unread message is never cut at the default widths of a 1024-pixel window.
TEST_F(MainViewTest, TheDateColumnHoldsAWholeDate)
{
    add(1, u"e1"_s, u"1"_s, u"A"_s, u"hello"_s, 1);
    auto v = makeView();
    v->resize(780, 600);
    QCoreApplication::processEvents();
    v->RestoreColumnWidths();
    // Column 2 holds the date, and the longest date shape is measured in bold, the way an unread
    // row is drawn.
    QFont bold = v->List()->font();
    bold.setBold(true);
    EXPECT_GE(v->List()->header()->sectionSize(2), QFontMetrics(bold).horizontalAdvance(u"28 Sep 2026 22:22:22"_s));
    int total = 0;
    for (int c = 0; c < v->Model()->columnCount(); ++c)
        total += v->List()->header()->sectionSize(c);
    EXPECT_LE(total, v->List()->viewport()->width() + 2); // still no wider than the list
}

// The list opens with its remembered height; maximised, the window's new height goes to the list,
// not to the message area.
TEST_F(MainViewTest, ATallerWindowGivesItsHeightToTheList)
{
    settingsRecord().TreeHeight = 260;
    auto v = makeView();
    QCoreApplication::processEvents();
    // The splitter's first part holds the list and starts at the stored TreeHeight, within 2
    // pixels.
    EXPECT_NEAR(v->findChild<QSplitter*>(u"listSplitter"_s)->sizes().value(0), 260, 2);
    const int list = v->List()->height();
    const int area = v->findChild<QWidget*>(u"messageArea"_s)->height();
    // The window grows by 400 pixels. The list must gain at least 380 of them while the message
    // area keeps its height.
    v->resize(900, 1000);
    QCoreApplication::processEvents();
    EXPECT_GE(v->List()->height() - list, 380);
    EXPECT_NEAR(v->findChild<QWidget*>(u"messageArea"_s)->height(), area, 2);
}

TEST_F(MainViewTest, TypingFiltersTheListByTextNameAndNumberAndEscapeRestoresIt)
{
    add(1, u"e1"_s, u"1"_s, u"A"_s, u"nothing here"_s, 4);
    const std::int32_t textHit = add(1, u"e2"_s, u"2"_s, u"B"_s, u"see the Station"_s, 3);
    add(1, u"e3"_s, u"3"_s, u"Statler Shop"_s, u"your order"_s, 2);
    add(1, u"e4"_s, u"+493012"_s, u"D"_s, u"call me"_s, 1);
    const std::int32_t sentHit = add(3, u"e5"_s, u"5"_s, u"E"_s, u"station again"_s, 5);
    auto v = makeView();
    v->ToggleSearchBar();
    EXPECT_TRUE(v->SearchBarShown());
    const auto texts = [&] {
        QStringList out;
        for (const MessageRecord& r : v->Model()->Records())
            out << r.Text;
        return out;
    };
    // keyClicks appends, so the field reads STAT, then STATion, then STATionx. STAT matches a text
    // and a name in any case, STATion matches only the text, and STATionx matches nothing. The
    // count is out of the folder's 4 messages.
    struct Case {
        QString typed;
        QStringList shown;
        QString count;
    } cases[] = {
        {u"STAT"_s, {u"see the Station"_s, u"your order"_s}, u"2 of 4"_s}, // text and name, any case
        {u"ion"_s, {u"see the Station"_s}, u"1 of 4"_s},                   // "STATion" narrows
        {u"x"_s, {}, u"0 of 4"_s},
    };
    for (const Case& c : cases) {
        QTest::keyClicks(v->SearchField(), c.typed);
        EXPECT_TRUE(v->IsFiltered());
        EXPECT_EQ(texts(), c.shown) << v->SearchField()->text().toStdString();
        EXPECT_EQ(v->SearchCount()->text(), c.count);
    }
    // setText replaces the query, and part of a phone number matches as well.
    v->SearchField()->setText(u"3012"_s);
    EXPECT_EQ(texts(), QStringList{u"call me"_s}) << "the number";
    v->SearchField()->setText(u"station"_s);
    // Search selects the first match and moves the focus to the list.
    EXPECT_TRUE(v->Search());
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{textHit});
    EXPECT_EQ(v->focusWidget(), v->List());

    // Escape shows the whole folder again, at the match chosen.
    QTest::keyClick(v->List(), Qt::Key_Escape);
    EXPECT_FALSE(v->IsFiltered());
    EXPECT_TRUE(v->SearchField()->text().isEmpty());
    EXPECT_EQ(v->Model()->MessageCount(), 4);
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{textHit});
    EXPECT_TRUE(v->SearchCount()->text().isEmpty());

    // Every folder at once, each row with its folder; the commands see only the folder shown.
    v->SearchAllFolders()->setChecked(true);
    QTest::keyClicks(v->SearchField(), u"station"_s);
    EXPECT_EQ(v->SearchCount()->text(), u"2 of 5"_s);
    ASSERT_TRUE(v->Model()->HasFolderColumn());
    const int folderColumn = v->Model()->FolderColumn();
    EXPECT_EQ(v->Model()->headerData(folderColumn, Qt::Horizontal, Qt::DisplayRole).toString(), u"Folder"_s);
    const QModelIndex sentRow = v->Model()->IndexOfLocalId(sentHit);
    ASSERT_TRUE(sentRow.isValid());
    EXPECT_EQ(sentRow.siblingAtColumn(folderColumn).data().toString(), SystemFolderName(3));
    EXPECT_EQ(sentRow.row(), 0) << "newest first across the folders";
    // SelectAll takes only the match from the folder shown, not the one from Sent.
    v->SelectAll();
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{textHit});
    // Enter on a match of another folder opens it there.
    v->List()->setCurrentIndex(sentRow);
    // Return on another folder's match switches to that folder, ends the filter and the folder
    // column, and selects the message.
    QTest::keyClick(v->List(), Qt::Key_Return);
    EXPECT_EQ(v->CurrentFolder(), 3);
    EXPECT_FALSE(v->IsFiltered());
    EXPECT_FALSE(v->Model()->HasFolderColumn());
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{sentHit});
    v->ToggleSearchBar();
    EXPECT_FALSE(v->SearchBarShown());
}

TEST_F(MainViewTest, TheSearchCountGroupsItsDigits)
{
    for (int i = 0; i < 1200; ++i)
        add(1, u"e%1"_s.arg(i), u"1"_s, u"A"_s, i < 1001 ? u"match"_s : u"other"_s, i);
    auto v = makeView();
    v->ToggleSearchBar();
    QTest::keyClicks(v->SearchField(), u"match"_s);
    const QString count = v->SearchCount()->text();
    // 1001 of 1200 messages match. Both numbers appear in the text, yet neither as plain digits,
    // because a group separator splits them.
    EXPECT_NE(count.indexOf(u"1"_s), count.lastIndexOf(u"1"_s)); // both numbers shown
    EXPECT_FALSE(count.contains(u"1001"_s)) << count.toStdString();
    EXPECT_FALSE(count.contains(u"1200"_s)) << count.toStdString();
}

TEST_F(MainViewTest, EachFolderOpensNewestFirstAtItsOwnPlace)
{
    // In phone order, the oldest first.
    QList<std::int32_t> inbox, sent;
    for (int i = 0; i < 120; ++i)
        inbox << add(1, u"i%1"_s.arg(i), u"1"_s, u"A"_s, u"inbox %1"_s.arg(i), i);
    for (int i = 0; i < 60; ++i)
        sent << add(3, u"s%1"_s.arg(i), u"2"_s, u"B"_s, u"sent %1"_s.arg(i), i);
    auto v = makeView();
    QScrollBar* bar = v->List()->verticalScrollBar();
    EXPECT_EQ(v->Model()->Records().front().LocalId, inbox.last()) << "newest first";
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{inbox.last()}) << "the newest selected";
    EXPECT_EQ(bar->value(), 0);

    // Down in the inbox, then Sent Items: it opens at its top, its newest selected.
    ASSERT_TRUE(v->SelectLocalId(inbox[10]));
    bar->setValue(bar->maximum());
    const int inboxScroll = bar->value();
    ASSERT_GT(inboxScroll, 0);
    v->Tree()->setCurrentItem(v->Tree()->ItemOf(3));
    ASSERT_EQ(v->CurrentFolder(), 3);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{sent.last()});
    EXPECT_EQ(v->Model()->Records().front().LocalId, sent.last());

    // The inbox again: where it was left.
    v->Tree()->setCurrentItem(v->Tree()->ItemOf(1));
    EXPECT_EQ(v->SelectedLocalIds(), QList<std::int32_t>{inbox[10]});
    EXPECT_EQ(bar->value(), inboxScroll);

    // A sort the user chose holds for every folder.
    Q_EMIT v->List()->header()->sectionClicked(MessageModel::ColDate); // oldest first
    v->Tree()->setCurrentItem(v->Tree()->ItemOf(3));
    EXPECT_EQ(v->Model()->Records().front().LocalId, sent.first());
}

TEST_F(MainViewTest, ExpandedConversationGroupsAreRemembered)
{
    add(1, u"e1"_s, u"+4915"_s, u"Ann"_s, u"a"_s, 1);
    add(1, u"e2"_s, u"+4916"_s, u"Bob"_s, u"b"_s, 2);
    add(3, u"e3"_s, u"+4915"_s, u"Ann"_s, u"c"_s, 3);
    auto v = makeView();
    v->ShowFolder(6);
    ASSERT_EQ(v->Model()->GroupCount(), 2);
    for (int g = 0; g < 2; ++g)
        EXPECT_FALSE(v->List()->isExpanded(v->Model()->GroupIndex(g))) << "groups start collapsed";
    // Groups are keyed by number (Ann's is +4915). The test looks up which index holds Ann's group
    // instead of assuming one.
    int ann = v->Model()->GroupKey(0) == u"+4915"_s ? 0 : 1;
    v->List()->expand(v->Model()->GroupIndex(ann));
    v->ShowFolder(1);
    // Leaving Conversations writes each expanded key to expanded.dat as a CR LF line. Returning
    // expands that group and leaves the other collapsed.
    EXPECT_EQ(test::readFile(dir.file(u"expanded.dat"_s)), QByteArray("+4915\r\n"));
    v->ShowFolder(6);
    ann = v->Model()->GroupKey(0) == u"+4915"_s ? 0 : 1;
    EXPECT_TRUE(v->List()->isExpanded(v->Model()->GroupIndex(ann)));
    EXPECT_FALSE(v->List()->isExpanded(v->Model()->GroupIndex(1 - ann)));
}

TEST_F(MainViewTest, NoticesRefreshTheShownFolder)
{
    auto v = makeView();
    const std::int32_t id = add(1, u"e1"_s, u"1"_s, u"A"_s, u"new"_s, 1);
    // A list change for the shown folder that carries an id adds that record to the list.
    Notice inserted{UM_LIST_CHANGED, 1, id};
    v->HandleNotice(inserted);
    EXPECT_EQ(rowIds(*v), QList<int>{id});
    Notice elsewhere{UM_LIST_CHANGED, 3, 0};
    add(1, u"e2"_s, u"2"_s, u"B"_s, u"second"_s, 2);
    // A change for another folder leaves the list alone, though the inbox has grown meanwhile.
    v->HandleNotice(elsewhere);
    EXPECT_EQ(v->Model()->MessageCount(), 1) << "another folder's change leaves the list";
    // Id 0 reloads the whole folder and picks up the second message.
    Notice reload{UM_LIST_CHANGED, 1, 0};
    v->HandleNotice(reload);
    EXPECT_EQ(v->Model()->MessageCount(), 2);
    store().inbox.DeleteById(id);
    // A record change after the deletion drops that row.
    Notice gone{UM_RECORD_CHANGED, 1, id};
    v->HandleNotice(gone);
    EXPECT_EQ(v->Model()->MessageCount(), 1);

    const int user = addUserFolder(u"Work"_s);
    v->ShowFolder(1);
    // A rebuild notice adds folders created since the tree was filled.
    Notice rebuilt{UM_REBUILD_TREE, 0, 0};
    v->HandleNotice(rebuilt);
    ASSERT_NE(v->Tree()->ItemOf(user), nullptr);
    v->ShowFolder(user);
    // A folder id change moves the current folder, and its tree item, to the new number.
    Notice renumbered{UM_FOLDER_ID_CHANGED, user, 4711};
    v->HandleNotice(renumbered);
    EXPECT_EQ(v->CurrentFolder(), 4711);
    EXPECT_NE(v->Tree()->ItemOf(4711), nullptr);
}

TEST_F(MainViewTest, StartsInTheStoredFolderAndHeaderClicksSortAndReverse)
{
    add(3, u"e1"_s, u"1"_s, u"A"_s, u"middle"_s, 2);
    add(3, u"e2"_s, u"2"_s, u"B"_s, u"oldest"_s, 1);
    add(3, u"e3"_s, u"3"_s, u"C"_s, u"newest"_s, 3);
    settingsRecord().Folder = 3;
    auto v = makeView();
    EXPECT_EQ(v->CurrentFolder(), 3);
    const auto texts = [&] {
        QStringList out;
        for (const MessageRecord& r : v->Model()->Records())
            out << r.Text;
        return out;
    };
    QHeaderView* header = v->List()->header();
    // The first date click sorts oldest first, and a second click on the same column reverses it.
    Q_EMIT header->sectionClicked(MessageModel::ColDate);
    EXPECT_EQ(texts(), (QStringList{u"oldest"_s, u"middle"_s, u"newest"_s}));
    Q_EMIT header->sectionClicked(MessageModel::ColDate);
    EXPECT_EQ(texts(), (QStringList{u"newest"_s, u"middle"_s, u"oldest"_s}));
    // A click on the text column sorts by text ascending: middle, newest, oldest.
    Q_EMIT header->sectionClicked(MessageModel::ColText);
    EXPECT_EQ(texts(), (QStringList{u"middle"_s, u"newest"_s, u"oldest"_s}));
    // A refill keeps the order the user chose.
    add(3, u"e4"_s, u"4"_s, u"D"_s, u"another"_s, 4);
    // The refill keeps the text order, so "another" comes first.
    v->FillList();
    EXPECT_EQ(texts().front(), u"another"_s);

    // An unknown stored folder falls back to the inbox.
    settingsRecord().Folder = 424242;
    auto w = makeView();
    EXPECT_EQ(w->CurrentFolder(), 1);
}
