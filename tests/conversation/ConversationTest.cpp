/*
 * Tests the conversation view: how messages are grouped into correspondents, the date and
 * transcript texts, paging and selection in the bubble window, the pane with its quick-reply
 * strip, printing and copying, smiley handling and the colours of each look. Records come from
 * `message`, which dates them by a minute offset from one fixed morning, and from `thread`, which
 * builds a newest-first run for a single number. Pane tests use StoreFixture's `add`, `store`,
 * `settingsRecord` and `publishSettings` to fill the store and settings that the pane reads. Tests
 * that swap a global hook (the chat sender or the conversation view factory) save it first and put
 * it back when the test ends.
 */
#include "core/Language.h"
#include "core/LinkState.h"
#include "tests/mainview/StoreFixture.h"
#include "ui/conversation/ConversationView.h"
#include "ui/conversation/EmotionIcons.h"
#include "ui/mainview/MainView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QPdfWriter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

using namespace tv;
using namespace Qt::StringLiterals;

namespace {

// Builds a record dated 1 March 2026 at 10:00 plus `minute` minutes, with flags 0 and id -1 unless
// given. For example, minute 5 gives 10:05:00, which appears as the date key "20260301100500" in
// the first test.
MessageRecord message(const QString& number, const QString& name, const QString& text, int minute,
                      std::int32_t flags = 0, std::int32_t id = -1)
{
    // Built with the NoDate tag, since the date is set from the minute offset at the end.
    MessageRecord m{MessageRecord::NoDate{}};
    m.Number = number;
    m.Name = name;
    m.Text = text;
    m.Flags = flags;
    m.LocalId = id;
    m.DateTime = OleDate::FromDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(minute * 60));
    return m;
}

// A conversation of `count` messages with one number, newest first, ids count..1.
std::vector<MessageRecord> thread(int count)
{
    std::vector<MessageRecord> out;
    // Counting down makes the vector newest first, with ids equal to i. Odd i gets flags 4 and
    // even i gets 1, so thread(3) has ids 3, 2, 1 with flags 4, 1, 4. The transcript test reads
    // flags 4 as outgoing and 1 as incoming.
    for (int i = count; i >= 1; --i)
        out.push_back(message(u"+491511234567"_s, u"Ann"_s, u"message %1"_s.arg(i), i, i % 2 ? 4 : 1, i));
    return out;
}

// Has no members of its own; it only gives the TEST_F cases the store helpers of StoreFixture.
class ConversationTest : public test::StoreFixture {};

} // namespace

TEST(ConversationList, OneEntryPerNumberNewestFirstWithContactNames)
{
    // Entries of one correspondent lie together, newest first; numbers match on their tail.
    const std::vector<MessageRecord> conv = {
        message(u"+491511234567"_s, u"Ann"_s, u"a2"_s, 5),
        message(u"01511234567"_s, u"Ann"_s, u"a1"_s, 1),
        message(u"+4916000000"_s, u"Bob <x>"_s, u"b1"_s, 9),
        message(u"777"_s, u""_s, u"c1"_s, 3),
        message(u"0777"_s, u"Dee"_s, u"d1"_s, 7),
    };
    // Every number ending in 1234567 gets "Anna Berg" from this lookup. Other numbers get an empty
    // result, so the name stored on the message is used.
    const auto list = BuildCorrespondents(
        conv, [](const QString& n) { return n.endsWith(u"1234567"_s) ? u"Anna Berg"_s : QString(); });
    // Five messages give four entries. "+491511234567" and "01511234567" merge, while "777" and
    // "0777" stay separate because short numbers need identical text.
    ASSERT_EQ(list.size(), 4u) << "short numbers match only when identical";
    // Entries are ordered by their newest message: Bob (minute 9), Dee's "0777" (7), Ann (5) and
    // "777" (3).
    EXPECT_EQ(list[0].number, u"+4916000000"_s);
    EXPECT_EQ(list[0].name, u"Bob <x>"_s);
    EXPECT_EQ(list[0].recipient, u"\"+4916000000<Bob <x>>\""_s) << "a name with <> is quoted";
    EXPECT_EQ(list[1].number, u"0777"_s);
    EXPECT_EQ(list[2].name, u"Anna Berg"_s) << "the contact list's name wins";
    // Ann's messages are at minutes 5 and 1, and the entry keeps the key of minute 5.
    EXPECT_EQ(list[2].dateKey, u"20260301100500"_s) << "the later key of the correspondent is kept";
    EXPECT_EQ(list[3].name, u"777"_s) << "no name: the number stands in";
}

// Numbers that share their last six digits (one index key) stay apart unless they match; a
// number that matches two correspondents joins the first one added.
TEST(ConversationList, NumbersSharingAnIndexKeyStayApart)
{
    // Tracing the expected result: A2 normalises to 01511234567 and matches A. B has the same last
    // six digits as A, but its longer tail differs. C has exactly seven digits, so its last six
    // are compared with both A and B; it matches both and joins A, which was added first. D and D2
    // are short but identical, so they merge. E and F have empty numbers and stay apart.
    const std::vector<MessageRecord> conv = {
        message(u"+491511234567"_s, u"A"_s, u"1"_s, 9),
        message(u"+491521234567"_s, u"B"_s, u"2"_s, 8),
        message(u"(0151) 123-4567"_s, u"A2"_s, u"3"_s, 7),
        message(u"1234567"_s, u"C"_s, u"4"_s, 6),
        message(u"234567"_s, u"D"_s, u"5"_s, 5),
        message(u"234567"_s, u"D2"_s, u"6"_s, 4),
        message(u""_s, u"E"_s, u"7"_s, 3),
        message(u""_s, u"F"_s, u"8"_s, 2),
    };
    // An empty lookup leaves every entry with the name from its messages.
    const auto list = BuildCorrespondents(conv, {});
    QStringList names;
    for (const Correspondent& c : list)
        names << c.name;
    EXPECT_EQ(names, (QStringList{u"A"_s, u"B"_s, u"D"_s, u"E"_s, u"F"_s}))
        << "1234567 matches +491511234567 (its last six digits agree), empty numbers never match";
}

TEST(ConversationDate, TodayAndOlderWithoutSeconds)
{
    // "Now" is 18:00 on 1 March. Only times on that calendar day count as today, so 23:58 on the
    // day before does not.
    const QDateTime now(QDate(2026, 3, 1), QTime(18, 0));
    const auto at = [](QDate d, QTime t) { return OleDate::FromDateTime(QDateTime(d, t)); };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        OleDate date;
        QLocale locale;
        QString expected;
    } cases[] = {
        {at(QDate(2026, 3, 1), QTime(13, 5, 7)), us, GetText(176) + u"1:05 PM"_s},
        {at(QDate(2026, 3, 1), QTime(9, 5, 7)), us, GetText(176) + u"9:05 AM"_s},
        {at(QDate(2026, 3, 1), QTime(13, 5, 7)), de, GetText(176) + u"13:05"_s},
        {at(QDate(2026, 2, 27), QTime(13, 5, 7)), de, u"27.02.26 13:05"_s},
        {at(QDate(2026, 2, 27), QTime(23, 5, 7)), us, u"2/27/26 11:05 PM"_s},
        // Within a day but on the day before, or after: not today.
        {at(QDate(2026, 2, 28), QTime(23, 58, 49)), de, u"28.02.26 23:58"_s},
        {at(QDate(2026, 3, 2), QTime(0, 1)), de, u"02.03.26 00:01"_s},
        {OleDate{}, us, QString()},
    };
    // Times from today get the GetText(176) prefix and the locale's short time. Other days get the
    // short date and time. Seconds are dropped in both cases, and a null date gives empty text.
    for (const Case& c : cases)
        EXPECT_EQ(ConversationDateText(c.date, now, c.locale), c.expected) << c.expected.toStdString();
}

TEST(ConversationDate, TranscriptLinesAndStartDate)
{
    const auto all = thread(3);
    // The lookup number matches "+491511234567" by its tail. All three messages are dated 1 March,
    // so a start date of 2 March leaves none.
    auto from = ConversationMessages(all, u"01511234567"_s, QDate(2026, 3, 1));
    EXPECT_EQ(from.size(), 3u);
    EXPECT_TRUE(ConversationMessages(all, u"01511234567"_s, QDate(2026, 3, 2)).empty());
    // Keeps only the two newest records, "message 3" (outgoing) and "message 2" (incoming).
    std::vector<MessageRecord> two(all.begin(), all.begin() + 2);
    const QString text = ConversationTranscript(two, u"Ann"_s);
    // Each line ends in CRLF, so splitting two lines gives a third, empty part.
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(GetText(340) + u'\t')) << "outgoing lines name the user";
    EXPECT_TRUE(lines[0].endsWith(u"\tmessage 3"_s));
    EXPECT_TRUE(lines[1].startsWith(u"Ann\t"_s));
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST(BubbleWin, TenItemsThenFiveMorePerClickInBothStyles)
{
    // Both bubble styles must page the same way.
    for (int style : {1, 2}) {
        CBubbleWin w;
        w.SetStyle(style);
        w.SetSource([] { return thread(25); });
        w.resize(500, 400);
        w.ShowConversation(u"+491511234567"_s, u"Ann"_s);
        // The first page holds ten items, ids 25 down to 16, which is why the last item shown has
        // id 16.
        ASSERT_EQ(w.Items().size(), 10u);
        EXPECT_FALSE(w.AllShown());
        EXPECT_EQ(w.NewestLocalId(), 25);
        EXPECT_EQ(w.Items().back().localId, 16);
        // Each call adds up to five older items: two calls reach 20, and the third reaches all 25.
        w.ShowMore();
        w.ShowMore();
        EXPECT_EQ(w.Items().size(), 20u);
        EXPECT_FALSE(w.AllShown());
        w.ShowMore();
        EXPECT_EQ(w.Items().size(), 25u);
        EXPECT_TRUE(w.AllShown());
        // A number with no messages clears the items and counts as fully shown.
        w.ShowConversation(u"999"_s, {});
        EXPECT_TRUE(w.Items().empty()) << "another correspondent starts afresh";
        EXPECT_TRUE(w.AllShown());
    }
}

TEST(BubbleWin, CtrlClickSelectsSeveralAndCopyJoinsThemNewestFirst)
{
    for (int style : {1, 2}) {
        CBubbleWin w;
        w.SetStyle(style);
        w.SetSource([] { return thread(3); });
        w.resize(500, 500);
        w.show();
        w.ShowConversation(u"+491511234567"_s, u"Ann"_s);
        // Grabbing paints the widget, which is what gives each item its rect.
        w.grab(); // lays the items out
        const auto& items = w.Items();
        ASSERT_EQ(items.size(), 3u);
        ASSERT_TRUE(items[0].rect.isValid());
        EXPECT_GT(items[1].rect.top(), -1000);
        // Items are stored newest first but drawn newest at the bottom.
        EXPECT_LT(items[1].rect.bottom(), items[0].rect.top()) << "newest at the bottom";
        // A plain click selects id 1, and a Ctrl-click on the newest item adds id 3.
        w.ClickAt(items[2].rect.center(), false);
        w.ClickAt(items[0].rect.center(), true);
        EXPECT_EQ(w.SelectedCount(), 2);
        // Selected texts are joined newest first with CRLF, whatever order they were clicked in.
        EXPECT_EQ(w.SelectedText(), u"message 3\r\nmessage 1"_s);
        ASSERT_TRUE(w.CopySelected());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"message 3\r\nmessage 1"_s);
        w.ClickAt(items[1].rect.center(), false);
        EXPECT_EQ(w.SelectedIds(), QList<std::int32_t>{2}) << "a plain click selects only its item";
        // A point far above all the items hits nothing, which clears the selection, so copying
        // then fails.
        w.ClickAt(QPoint(w.viewport()->width() / 2, -500), false);
        EXPECT_EQ(w.SelectedCount(), 0);
        EXPECT_FALSE(w.CopySelected());
    }
}

TEST(BubbleWin, SynchronisingNoticeOnlyWhileSyncRuns)
{
    CBubbleWin w;
    w.SetSource([] { return thread(1); });
    // A syncState of -1 is the state in which this test expects the notice to appear.
    linkState().syncState = -1;
    w.ShowConversation(u"+491511234567"_s, {});
    EXPECT_TRUE(w.SyncNoticeShown());
    linkState().syncState = 1;
    w.ShowConversation(u"+491511234567"_s, {});
    // Once shown, the notice stays in this window even after syncState changes. A fresh window
    // with syncState 1 shows none.
    EXPECT_TRUE(w.SyncNoticeShown()) << "the notice lasts its four seconds";
    CBubbleWin other;
    other.SetSource([] { return thread(1); });
    other.ShowConversation(u"+491511234567"_s, {});
    EXPECT_FALSE(other.SyncNoticeShown());
}

TEST_F(ConversationTest, PaneListsCorrespondentsAndPlaceholderWhenEmpty)
{
    {
        // With the store empty, the list holds a single placeholder row whose data starts with
        // "-1\t". The strip is disabled and the bubble window is empty.
        ConversationPane pane;
        pane.Fill();
        ASSERT_EQ(pane.List()->count(), 1);
        EXPECT_TRUE(pane.List()->item(0)->data(Qt::UserRole).toString().startsWith(u"-1\t"_s));
        EXPECT_FALSE(pane.Strip()->isEnabled());
        EXPECT_TRUE(pane.Bubbles()->Items().empty());
    }
    add(1, u"e1"_s, u"+491511234567"_s, u"Ann"_s, u"hello"_s, 1);
    add(1, u"e2"_s, u"+4916000000"_s, u"Bob"_s, u"hi"_s, 2);
    ConversationPane pane;
    pane.Fill();
    ASSERT_EQ(pane.List()->count(), 2);
    // Row data is index, name, number and recipient, separated by tabs. Bob's message is later, so
    // Bob is row 0 and is shown first.
    EXPECT_EQ(pane.List()->item(0)->data(Qt::UserRole).toString(),
              u"0\tBob\t+4916000000\t+4916000000<Bob>"_s);
    EXPECT_EQ(pane.Bubbles()->Number(), u"+4916000000"_s);
    EXPECT_TRUE(pane.Strip()->isEnabled());
    // Choosing row 1 moves both the strip and the bubbles to Ann, and the reply field starts
    // empty.
    pane.SelectCorrespondent(1);
    EXPECT_EQ(pane.Strip()->Number(), u"+491511234567"_s);
    EXPECT_EQ(pane.Strip()->Field()->toPlainText(), QString());
    // A refill keeps the chosen correspondent although it is no longer first.
    pane.Fill();
    EXPECT_EQ(pane.List()->currentRow(), 1);
    EXPECT_EQ(pane.Bubbles()->Number(), u"+491511234567"_s);
}

TEST_F(ConversationTest, QuickReplyQueuesAndMarksTheCorrespondentRead)
{
    const std::int32_t older = add(1, u"e1"_s, u"+491511234567"_s, u"Ann"_s, u"one"_s, 1);
    const std::int32_t newest = add(1, u"e2"_s, u"+491511234567"_s, u"Ann"_s, u"two"_s, 2);
    const std::int32_t other = add(1, u"e3"_s, u"+4916000000"_s, u"Bob"_s, u"other"_s, 3);
    struct Call {
        QString recipients, text;
        bool report;
        std::int32_t replyTo;
    };
    QList<Call> calls;
    const CSendChat::Sender saved = CSendChat::sender();
    // The replacement records each call and reports success, so nothing is actually sent.
    CSendChat::sender() = [&](const QString& r, const QString& t, bool d, std::int32_t id) {
        calls.append({r, t, d, id});
        return 1;
    };
    ConversationPane pane;
    pane.Fill();
    pane.SelectCorrespondent(1);
    ASSERT_EQ(pane.Strip()->Number(), u"+491511234567"_s);
    CSendChat* strip = pane.Strip();
    // The button is disabled only while the field is empty. Blanks enable it, but Send refuses
    // them.
    EXPECT_FALSE(strip->SendButton()->isEnabled());
    strip->Field()->setPlainText(u"   "_s);
    EXPECT_TRUE(strip->SendButton()->isEnabled());
    EXPECT_FALSE(strip->Send()) << "blanks only beep";
    // The text is trimmed before sending, and the report box asks for a delivery report on this
    // one message.
    strip->Field()->setPlainText(u"  see you  "_s);
    strip->ReportBox()->setChecked(true);
    ASSERT_TRUE(strip->Send());
    CSendChat::sender() = saved;
    ASSERT_EQ(calls.size(), 1);
    // The recipient is the quoted number, without the name.
    EXPECT_EQ(calls[0].recipients, u"\"+491511234567\""_s);
    EXPECT_EQ(calls[0].text, u"see you"_s);
    EXPECT_TRUE(calls[0].report);
    EXPECT_EQ(calls[0].replyTo, newest) << "the inbox message, not its conversation entry";
    EXPECT_TRUE(strip->Field()->toPlainText().isEmpty());
    EXPECT_FALSE(strip->SendButton()->isEnabled());
    // After sending, the field clears, the button is disabled again and the report box falls back
    // to its setting.
    EXPECT_FALSE(strip->ReportBox()->isChecked()) << "back to the DLR setting";
    MessageRecord m;
    // Replying marks every message of that correspondent as read (flag bit 1), including the older
    // one.
    for (std::int32_t id : {older, newest}) {
        ASSERT_TRUE(store().inbox.FindById(id, &m));
        EXPECT_TRUE(m.Flags & 1) << "message " << id << " is read";
    }
    ASSERT_TRUE(store().inbox.FindById(other, &m));
    EXPECT_FALSE(m.Flags & 1) << "another correspondent's message stays unread";
}

TEST_F(ConversationTest, EnterSendsOrBreaksTheLineByReverseEnter)
{
    add(1, u"e1"_s, u"+491511234567"_s, u"Ann"_s, u"one"_s, 1);
    int sends = 0;
    const CSendChat::Sender saved = CSendChat::sender();
    // Each call increments the counter, so each case's difference shows whether Return sent the
    // text.
    CSendChat::sender() = [&](const QString&, const QString&, bool, std::int32_t) { return ++sends; };
    struct Case {
        bool reverse;
        Qt::KeyboardModifiers mods;
        bool sends;
    } cases[] = {{false, Qt::NoModifier, false},
                 {false, Qt::ControlModifier, true},
                 {true, Qt::NoModifier, true},
                 {true, Qt::ControlModifier, false}};
    // With ReverseEnter off, plain Return breaks the line and Ctrl+Return sends. With it on, the
    // roles swap. Each case publishes the setting and then builds a new pane.
    for (const Case& c : cases) {
        settingsRecord().ReverseEnter = c.reverse;
        publishSettings(settingsRecord());
        ConversationPane pane;
        pane.Fill();
        QTextEdit* field = pane.Strip()->Field();
        field->setPlainText(u"hi"_s);
        // With the cursor at the end, a line break turns the text into "hi\n".
        field->moveCursor(QTextCursor::End);
        const int before = sends;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, c.mods);
        QApplication::sendEvent(field, &press);
        EXPECT_EQ(sends - before, c.sends ? 1 : 0) << c.reverse << " " << int(c.mods);
        EXPECT_EQ(field->toPlainText(), c.sends ? QString() : u"hi\n"_s);
    }
    CSendChat::sender() = saved;
}

TEST(ConversationPrint, PagesFollowFromTheMessagesAndAHugeMessageEnds)
{
    test::TempFolder dir;
    struct Case {
        std::vector<MessageRecord> messages;
        int minPages, maxPages;
    } cases[] = {
        {thread(3), 1, 1},
        {thread(120), 3, 60},
        {{message(u"1"_s, u"A"_s, u"line\n"_s.repeated(5000), 1)}, 1, 1},
        {{}, 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes to its own PDF file in the temporary folder.
        QPdfWriter pdf(dir.file(u"c%1.pdf"_s.arg(n++)));
        pdf.setResolution(300);
        const int pages = PrintConversationTo(&pdf, c.messages, u"Ann"_s);
        EXPECT_GE(pages, c.minPages) << n;
        EXPECT_LE(pages, c.maxPages) << n;
    }
    // Twice the messages never take fewer pages.
    QPdfWriter a(dir.file(u"a.pdf"_s)), b(dir.file(u"b.pdf"_s));
    // These two use the writer's default resolution. 200 messages must take more pages than 60.
    EXPECT_GT(PrintConversationTo(&b, thread(200), u"Ann"_s), PrintConversationTo(&a, thread(60), u"Ann"_s));
}

TEST_F(ConversationTest, CopyConversationFromThePane)
{
    // Ann's two messages carry flags 1 and 4, so one counts as incoming and the other as outgoing.
    add(1, u"e1"_s, u"+491511234567"_s, u"Ann"_s, u"hello"_s, 1, 1);
    add(3, u"e2"_s, u"+491511234567"_s, u"Ann"_s, u"hi back"_s, 2, 4);
    add(1, u"e3"_s, u"+4916000000"_s, u"Bob"_s, u"other"_s, 3, 1);
    ConversationPane pane;
    pane.Fill();
    pane.SelectCorrespondent(1);
    ASSERT_EQ(pane.Bubbles()->Number(), u"+491511234567"_s);
    // With these arguments, the pane puts the transcript on the clipboard and returns the message
    // count: 2, because only Ann's messages are included.
    EXPECT_EQ(pane.PrintConversation(false, true, false), 2);
    const QStringList lines = QGuiApplication::clipboard()->text().split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(GetText(340) + u'\t') && lines[0].endsWith(u"\thi back"_s));
    EXPECT_TRUE(lines[1].startsWith(u"Ann\t"_s) && lines[1].endsWith(u"\thello"_s));
}

TEST_F(ConversationTest, MainViewShowsThePaneInBalloonAndChatAndRefillsOnReload)
{
    add(1, u"e1"_s, u"+491511234567"_s, u"Ann"_s, u"hello"_s, 1, 1);
    // The factory is saved before the conversation view is installed, and restored after the loop.
    const auto saved = MainView::conversationViewFactory();
    InstallConversationView();
    for (int style : {0, 1, 2}) {
        // List style 0 keeps the plain list with no pane. Styles 1 and 2 show the pane, with the
        // bubble style equal to the list style.
        settingsRecord().ListStyle = style;
        publishSettings(settingsRecord());
        MainView view;
        view.resize(900, 600);
        view.show();
        view.Initialise();
        view.ShowFolder(folder::Conversations);
        auto* pane = view.findChild<ConversationPane*>();
        EXPECT_EQ(view.IsShowingConversationView(), style != 0);
        if (style == 0) {
            EXPECT_EQ(pane, nullptr);
            continue;
        }
        ASSERT_NE(pane, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(pane->Bubbles()->Style(), style);
        ASSERT_EQ(pane->List()->count(), 1);
        // The entry name includes the style so that each loop pass adds a distinct message.
        add(1, u"e2"_s + QString::number(style), u"+4916000000"_s, u"Bob"_s, u"new"_s, 9, 0);
        view.FillList();
        QApplication::processEvents();
        EXPECT_EQ(pane->List()->count(), 2) << "a reload of the folder refills the correspondents";
        EXPECT_EQ(pane->Bubbles()->Number(), u"+491511234567"_s) << "the chosen correspondent stays";
        // Clicks on bubbles select the same messages in the main view.
        CBubbleWin* bubbles = pane->Bubbles();
        bubbles->grab();
        ASSERT_FALSE(bubbles->Items().empty());
        // Clicking a bubble selects the same local id in the main view, and clicking above all the
        // bubbles clears that selection.
        bubbles->ClickAt(bubbles->Items()[0].rect.center(), false);
        EXPECT_EQ(view.SelectedLocalIds(), QList<std::int32_t>{bubbles->Items()[0].localId});
        bubbles->ClickAt(QPoint(5, -400), false);
        EXPECT_TRUE(view.SelectedLocalIds().isEmpty());
        // Deleting one inbox record means the next style again starts with a single correspondent.
        store().inbox.DeleteById(store().inbox.Records().front().LocalId);
    }
    MainView::conversationViewFactory() = saved;
}

// Farsi, chosen in the settings or as the system's language, shows the smiley codes as text.
TEST_F(ConversationTest, FarsiShowsSmileyCodesAsText)
{
    const struct {
        int langCode, system;
        bool pictures;
    } cases[] = {{0, 1033, true}, {1065, 1033, false}, {0, 1065, false}, {-1, 1065, false}, {1031, 1033, true}};
    for (const auto& c : cases)
        EXPECT_EQ(SmileyPicturesWanted(c.langCode, c.system), c.pictures) << c.langCode << " " << c.system;

    // The setting 0 relies on the system language, and this test expects pictures in that case.
    for (int langCode : {0, 1065}) {
        settingsRecord().LangCode = langCode;
        publishSettings(settingsRecord());
        CBubbleWin w;
        w.resize(600, 400);
        w.SetStyle(1);
        w.SetSource([] { return std::vector<MessageRecord>{message(u"+4915"_s, u"Ann"_s, u"hi :-)"_s, 1)}; });
        w.ShowConversation(u"+4915"_s, u"Ann"_s);
        w.grab();
        ASSERT_EQ(w.Items().size(), 1u);
        // A laid-out item holds a rich-text document, and its HTML shows whether the smiley became
        // an image.
        ASSERT_TRUE(w.Items()[0].doc);
        EXPECT_EQ(w.Items()[0].doc->toHtml().contains(u"<img"_s), langCode == 0) << langCode;
    }
}

// The picker: its window, two rows of five in the look's colours, and the code under the mouse.
TEST_F(ConversationTest, SmileyPickerWindowReportsTheCodeUnderTheMouse)
{
    // The picker is built with look 3216, whose border colour in the colour table is 0x4C535C.
    CEmotionIcons picker(3216, nullptr);
    const int t = picker.TitleHeight();
    EXPECT_EQ(picker.size(), PickerWindowSize(t));
    EXPECT_EQ(picker.windowTitle(), u"Tellvane - Emotions"_s);
    QStringList codes;
    QObject::connect(&picker, &CEmotionIcons::chosen, [&codes](const QString& code) { codes << code; });
    // Cells run in two rows of five, so cell 7 is in the second row, 38 pixels below the title.
    const QRect seventh = PickerCellRect(7, t);
    EXPECT_EQ(seventh.top(), t + 38) << "second row";
    picker.HoverAt(seventh.center());
    EXPECT_EQ(picker.HoverCell(), 7);
    const QImage shown = picker.grab().toImage();
    EXPECT_EQ(shown.pixelColor(seventh.topLeft()).rgb() & 0xFFFFFF, 0x4C535Cu) << "the hovered cell's frame";
    EXPECT_EQ(shown.pixelColor(1, 1).rgb() & 0xFFFFFF, 0x4C535Cu) << "the window frame";
    // Cell 2 is not hovered, so its corner shows plain white rather than the frame colour.
    EXPECT_EQ(shown.pixelColor(PickerCellRect(2, t).topLeft()).rgb() & 0xFFFFFF, 0xFFFFFFu);
    picker.ReleaseAt(seventh.center());
    // A release outside every cell reports an empty code.
    picker.ReleaseAt(QPoint(2, t + 60));
    EXPECT_EQ(codes, (QStringList{PickerSmileys().at(7).code, QString()}));

    // The strip's button opens it, and a chosen code lands in the field.
    CSendChat strip;
    // The strip's first push button opens the picker as a child of the strip.
    strip.findChildren<QPushButton*>().front()->click();
    auto* opened = strip.findChild<CEmotionIcons*>();
    ASSERT_NE(opened, nullptr);
    opened->ReleaseAt(PickerCellRect(0, opened->TitleHeight()).center());
    EXPECT_EQ(strip.Field()->toPlainText(), PickerSmileys().at(0).code);
}

TEST(BubbleText, SmileysBecomePicturesAndTheRestIsEscaped)
{
    const QString text = u"a<b & :-)\r\nx"_s;
    const QString plain = SmileyRichText(text, false);
    // Markup characters are escaped and CRLF becomes <br>. With pictures off, the smiley code
    // stays as text.
    EXPECT_EQ(plain, u"a&lt;b &amp; :-)<br>x"_s);
    const QString rich = SmileyRichText(text, true);
    EXPECT_TRUE(rich.startsWith(u"a&lt;b &amp; <img src=\""_s)) << rich.toStdString();
    // Each smiley becomes a 20 by 20 image.
    EXPECT_TRUE(rich.endsWith(u"\" width=\"20\" height=\"20\"><br>x"_s)) << rich.toStdString();
    EXPECT_FALSE(rich.contains(u":-)"_s));
    // Escaping keeps a message from adding markup of its own.
    EXPECT_EQ(SmileyRichText(u"<img src=x>"_s), u"&lt;img src=x&gt;"_s) << "no markup from the message";
}

TEST(ConversationLooks, ColoursByLookWithTheNoLookColumn)
{
    const struct {
        int look;
        QRgb emptyText, border, entry, selectedEntry, entryLine;
    } cases[] = {
        {3215, 0x15428C, 0x80A3D0, 0xC1D8F0, 0xFFBE46, 0x80A3D0},
        {3216, 0xFFFFFF, 0x4C535C, 0xAAAAAA, 0x646464, 0x4C535C},
        {3217, 0x6C7362, 0xACAFB7, 0xCAD0D9, 0xFFBE46, 0xACAFB7},
        {3218, 0xFAFAFA, 0x7C7C94, 0x7B8296, 0xFFBE46, 0xFFFFFF},
        {3210, 0x15428C, 0x15428C, 0x15428C, 0xFFBE46, 0xFFFFFF},
        {3214, 0x15428C, 0x15428C, 0x15428C, 0xFFBE46, 0xFFFFFF},
        {4242, 0x15428C, 0x80A3D0, 0xC1D8F0, 0xFFBE46, 0x80A3D0},
    };
    // Masking with 0xFFFFFF drops alpha. The unknown look 4242 gets the same colours as 3215.
    for (const auto& c : cases) {
        const ConversationColours k = ConversationColoursOf(c.look);
        EXPECT_EQ(k.emptyText.rgb() & 0xFFFFFF, c.emptyText) << c.look;
        EXPECT_EQ(k.border.rgb() & 0xFFFFFF, c.border) << c.look;
        EXPECT_EQ(k.entry.rgb() & 0xFFFFFF, c.entry) << c.look;
        EXPECT_EQ(k.selectedEntry.rgb() & 0xFFFFFF, c.selectedEntry) << c.look;
        EXPECT_EQ(k.entryLine.rgb() & 0xFFFFFF, c.entryLine) << c.look;
    }
}

// A correspondent's name and number stay readable on its entry in every look, selected or not (the
// contrast that the usual guideline asks of normal text: 4.5 to 1).
TEST(ConversationLooks, CorrespondentTextIsReadableOnItsEntry)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Each channel is linearised: small values are scaled, and the rest follow the power
            // curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        // The ratio is (lighter + 0.05) / (darker + 0.05). For example, white on black gives 1.05
        // / 0.05 = 21.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Looks 3214 and 4242 are left out here because the colour table gives them the same colours
    // as 3210 and 3215.
    for (const int look : {3210, 3215, 3216, 3217, 3218})
        for (const bool selected : {false, true}) {
            const ConversationColours k = ConversationColoursOf(look);
            const QColor entry = selected ? k.selectedEntry : k.entry;
            // The name and number colours are chosen from the entry colour alone, so the same rule
            // covers both selected and unselected entries.
            const EntryTextColours ink = CorrespondentTextColours(entry);
            EXPECT_GE(contrast(ink.name, entry), 4.5) << look << " " << selected;
            EXPECT_GE(contrast(ink.number, entry), 4.5) << look << " " << selected;
            EXPECT_NE(ink.number, ink.name) << "the number is muted";
        }
}

