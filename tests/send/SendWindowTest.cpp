/*
 * Opens the real send window and drives it like a user: key clicks in the recipient and message
 * fields, mode switches, closes and clicks on the reply strip. It then checks the outbox, drafts,
 * inbox flags and the texts the fixture recorded instead of showing. The fixture holds the window
 * in a QPointer, so a test can see when the window deleted itself, and TearDown deletes one still
 * open. Other tests check captions taken from the shipped German language file and where the
 * window is placed relative to its opener.
 */
#include "contacts/Recipients.h"
#include "core/Language.h"
#include "core/MessageLimits.h"
#include "core/LanguageFile.h"
#include "tests/send/SendFixture.h"
#include "ui/contacts/AddContactDialog.h"
#include "ui/contacts/CategoryDialog.h"
#include "ui/contacts/FavouritesDialog.h"
#include "ui/contacts/GroupDialog.h"
#include "ui/notify/ReplyInfo.h"
#include "ui/send/ContactRowsView.h"
#include "ui/send/MessageEdit.h"
#include "ui/send/PasteNumbers.h"
#include "ui/send/SearchContacts.h"
#include "ui/send/TemplateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

using namespace tv;
using namespace Qt::StringLiterals;

namespace {

class SendWindow : public test::SendFixture {
protected:
    void TearDown() override
    {
        // The window may already have closed and deleted itself. Any draft question during
        // teardown is answered No.
        if (window) {
            draftAnswer = SendWindowServices::No;
            delete window.data();
        }
        test::SendFixture::TearDown();
    }
    // Waits until the window is active, so the key clicks that follow reach the focused field.
    CSendSms* open()
    {
        window = new CSendSms;
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    void ctrlEnter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier); }

    QPointer<CSendSms> window;
};

} // namespace

TEST_F(SendWindow, InputErrorsKeepTheWindowOpenAndQueueNothing)
{
    CSendSms* w = open();
    // With no recipient, Ctrl+Enter shows text 307. With a recipient but an empty message, it
    // shows 308.
    ctrlEnter(w->MessageField());
    EXPECT_EQ(messages, QStringList{GetText(307)});
    w->SetRecipientText(u"0151234567"_s);
    ctrlEnter(w->MessageField());
    EXPECT_EQ(messages.last(), GetText(308)) << "Ctrl+Enter with an empty text";
    // An unterminated quote cannot be read: the whole text is refused.
    w->SetRecipientText(u"0170111,\"0151234567<Anna"_s);
    w->MessageField()->setPlainText(u"hello"_s);
    ctrlEnter(w->MessageField());
    // The message only has to start with text 166, since more follows it.
    EXPECT_TRUE(messages.last().startsWith(GetText(166))) << messages.last().toStdString();
    EXPECT_EQ(store().outbox.Count(), 0);
    EXPECT_TRUE(window) << "the window stays open";
    EXPECT_TRUE(w->isVisible());
}

TEST_F(SendWindow, SendQueuesOneMessagePerRecipientAndClosesWithoutQuestion)
{
    contact(u"Anna Berg"_s, u"0151111111"_s);
    contact(u"Bob Anders"_s, u"0152222222"_s);
    CSendSms* w = open();
    QLineEdit* to = w->ToField()->Edit();
    QTest::keyClicks(to, u"an"_s);
    // The first Return takes the highlighted row 0, Anders. The second "an" takes Anna by moving
    // Down first.
    QTest::keyClick(to, Qt::Key_Return); // Anders first
    QTest::keyClicks(to, u"an"_s);
    QTest::keyClick(to, Qt::Key_Down);
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(w->RecipientCount(), 2);
    // Tab leaves the recipient field for the message.
    QTest::keyClick(to, Qt::Key_Tab);
    EXPECT_TRUE(w->MessageField()->hasFocus() || QApplication::focusWidget() == w->MessageField());
    QTest::keyClicks(w->MessageField(), u"Hi all"_s);
    w->DeliveryReport()->setChecked(true);
    ctrlEnter(w->MessageField());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(draftQuestions, 0);
    // A sent window deletes itself later, so the pending deletions are run before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "closed and gone";
    const auto queued = store().outbox.Records();
    ASSERT_EQ(queued.size(), 2u);
    QStringList names;
    for (const MessageRecord& m : queued) {
        names << m.Name;
        EXPECT_EQ(m.Text, u"Hi all"_s);
        EXPECT_TRUE(m.DeliveryReport);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Anna Berg"_s, u"Bob Anders"_s}));
}

TEST_F(SendWindow, ThousandsOfRecipientsAreQueuedWhole)
{
    QStringList entries;
    for (int i = 0; i < 2000; ++i)
        entries << u"+49170%1"_s.arg(1000000 + i);
    // 2001 entries, the last a copy of the first, give 2000 recipients.
    entries << entries.front(); // written twice, sent once
    CSendSms* w = open();
    w->SetRecipientText(entries.join(u','));
    EXPECT_EQ(w->RecipientCount(), 2000);
    w->MessageField()->setPlainText(u"all of you"_s);
    ASSERT_TRUE(w->Send());
    EXPECT_EQ(store().outbox.Count(), 2000);
    // A second list reloads the outbox file to show all 2000 were written, not only held in
    // memory.
    MessageList onDisk(u"outbox"_s, 0);
    onDisk.SetPath(store().outbox.Path());
    ASSERT_TRUE(onDisk.Load());
    EXPECT_EQ(onDisk.Count(), 2000) << "saved with the last one";
}

TEST_F(SendWindow, ClosingWithTextAsksAboutDrafts)
{
    CSendSms* w = open();
    w->MessageField()->setPlainText(u"unfinished"_s);
    // Cancel leaves the window open. The later Yes stores one draft, and the draft question was
    // asked twice.
    draftAnswer = SendWindowServices::Cancel;
    w->close();
    EXPECT_TRUE(window && w->isVisible()) << "Cancel keeps the window";
    draftAnswer = SendWindowServices::Yes;
    w->close();
    EXPECT_EQ(draftQuestions, 2);
    const auto drafts = store().drafts.Records();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].Text, u"unfinished"_s);
    EXPECT_TRUE(drafts[0].RecipientText.isEmpty()) << "no recipients: an empty recipient text";
    EXPECT_EQ(drafts[0].FolderId, folder::Drafts);
}

TEST_F(SendWindow, QuittingKeepsTheTextAsADraftWithoutAsking)
{
    CSendSms* w = open();
    w->SetRecipientText(u"0170999"_s);
    w->MessageField()->setPlainText(u"half written"_s);
    // Stores the draft straight away with no question, and closing afterwards neither asks nor
    // adds a second draft.
    w->KeepAsDraftOnQuit();
    EXPECT_EQ(draftQuestions, 0);
    const auto drafts = store().drafts.Records();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].Text, u"half written"_s);
    EXPECT_EQ(drafts[0].Number, u"0170999"_s);
    w->close();
    EXPECT_EQ(draftQuestions, 0) << "kept already: closing asks nothing";
    EXPECT_EQ(store().drafts.Count(), 1);
}

TEST_F(SendWindow, DraftKeepsEveryRecipientAndSendingRemovesIt)
{
    contact(u"Anna"_s, u"0151111111"_s);
    CSendSms* w = open();
    w->SetRecipientText(u"0151111111,0170999"_s);
    w->MessageField()->setPlainText(u"later"_s);
    draftAnswer = SendWindowServices::Yes;
    w->close();
    auto drafts = store().drafts.Records();
    ASSERT_EQ(drafts.size(), 1u);
    // The draft keeps the full recipient text. The number and name fields join all recipients with
    // commas, using the number where no contact name is known.
    EXPECT_EQ(drafts[0].RecipientText, u"0151111111<Anna>,0170999<0170999>"_s);
    EXPECT_EQ(drafts[0].Number, u"0151111111,0170999"_s);
    EXPECT_EQ(drafts[0].Name, u"Anna,0170999"_s);

    // Reopening by the draft's LocalId ties the window to that draft, so sending queues two
    // messages and deletes it.
    window = OpenSendWindow(-1, drafts[0].LocalId, drafts[0].RecipientText, drafts[0].Text);
    EXPECT_EQ(window->RecipientCount(), 2);
    window->Send();
    EXPECT_EQ(store().outbox.Count(), 2);
    EXPECT_EQ(store().drafts.Count(), 0);
}

TEST_F(SendWindow, CountStripShowsFromTwoRecipients)
{
    CSendSms* w = open();
    w->ToField()->AddRecipient(u"0151"_s, -1, false);
    // The strip appears at two recipients and hides again when RemoveBox brings the count back to
    // one.
    EXPECT_FALSE(w->CountStrip()->isVisible());
    w->ToField()->AddRecipient(u"0152"_s, -1, false);
    EXPECT_TRUE(w->CountStrip()->isVisible());
    EXPECT_EQ(w->CountStrip()->text(), u"This message will be sent to 2 recipients"_s);
    w->ToField()->RemoveBox(1);
    EXPECT_FALSE(w->CountStrip()->isVisible());
}

TEST_F(SendWindow, SizePaneWithoutPhoneShowsTheLength)
{
    CSendSms* w = open();
    // With no text the size pane is empty. "hello" shows its length as "- 5 -".
    w->UpdateSize();
    EXPECT_TRUE(w->SizeText().isEmpty());
    w->MessageField()->setPlainText(u"hello"_s);
    w->UpdateSize();
    EXPECT_EQ(w->SizeText(), u"- 5 -"_s);
}

// The longest text one SMS carries: the pane names the limit once it is passed, and Send refuses
// such a text, or a number longer than any phone number, with a message and queues nothing.
TEST_F(SendWindow, ATextOrNumberPastTheLimitIsRefusedAndNothingIsQueued)
{
    CSendSms* w = open();
    w->SetRecipientText(u"0151"_s);
    w->MessageField()->setPlainText(QString(kMaxSmsTextLength, u'a'));
    w->UpdateSize();
    // At exactly 1600 characters the plain form remains. At 1601 the pane shows the count over the
    // limit.
    EXPECT_EQ(w->SizeText(), u"- 1600 -"_s);
    w->MessageField()->setPlainText(QString(kMaxSmsTextLength + 1, u'a'));
    w->UpdateSize();
    EXPECT_EQ(w->SizeText(), u" 1601/1600 "_s);

    EXPECT_FALSE(w->Send());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"1601"_s) && messages[0].contains(u"1600"_s)) << messages[0].toStdString();
    EXPECT_EQ(store().outbox.Count(), 0);

    w->MessageField()->setPlainText(u"short"_s);
    // 33 digits, one more than the limit of 32, is refused with a message, and the message text is
    // kept.
    w->SetRecipientText(QString(kMaxRecipientNumberLength + 1, u'1'));
    EXPECT_FALSE(w->Send());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains(u"longer than 32"_s)) << messages[1].toStdString();
    EXPECT_EQ(store().outbox.Count(), 0);
    EXPECT_EQ(w->MessageField()->toPlainText(), u"short"_s) << "the window keeps what was written";
}

TEST_F(SendWindow, PasteIsPlainTextWithoutTabsOrControlCharacters)
{
    CSendSms* w = open();
    w->MessageField()->setPlainText(u"a\tb "_s);
    w->MessageField()->moveCursor(QTextCursor::End);
    // The clipboard holds both HTML and text. Only the text is pasted, with each tab and the
    // control character turned into a blank and the line break kept. The tab already typed also
    // shows as a blank.
    QMimeData* data = new QMimeData;
    data->setHtml(u"<b>bold</b>"_s);
    data->setText(u"x\ty\u0001z\nnext"_s);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(w->MessageField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->MessageField()->toPlainText(), u"a b x y z\nnext"_s);
    // A 100 KB paste is taken whole.
    QApplication::clipboard()->setText(QString(100 * 1024, u'x'));
    w->MessageField()->clear();
    w->MessageField()->paste();
    EXPECT_EQ(w->MessageField()->toPlainText().size(), 100 * 1024);
}

TEST_F(SendWindow, ReplyStripHidesForGoodAndCtrlBringsItBack)
{
    // An unread inbox message, whose text the reply strip shows.
    const std::int32_t answered = add(folder::Inbox, u"e1"_s, u"0151"_s, u"Anna"_s, u"Are you there?"_s, 1, 0);
    CSendSms* w = open();
    w->SetReplyReference(answered);
    ASSERT_TRUE(w->ReplyStrip()->isVisible());
    EXPECT_EQ(w->ReplyStrip()->Text(), u"Are you there?"_s);
    QTest::mouseClick(w->ReplyStrip(), Qt::LeftButton, {}, w->ReplyStrip()->rect().center());
    EXPECT_TRUE(w->ReplyStrip()->isVisible()); // only the close mark closes it
    // Only a click inside CloseArea hides the strip, and it stays hidden for later windows through
    // HideReplyInfo.
    QTest::mouseClick(w->ReplyStrip(), Qt::LeftButton, {}, w->ReplyStrip()->CloseArea().center());
    EXPECT_FALSE(w->ReplyStrip()->isVisible());
    EXPECT_TRUE(settingsRecord().HideReplyInfo);
    delete w;

    CSendSms* hidden = open();
    hidden->SetReplyReference(answered);
    EXPECT_FALSE(hidden->ReplyStrip()->isVisible());
    delete hidden;

    QWindow keyboard;
    keyboard.show();
    // Holding Ctrl while a window opens shows the strip again and clears the setting.
    QTest::keyPress(&keyboard, Qt::Key_Control, Qt::ControlModifier);
    CSendSms* again = open();
    QTest::keyRelease(&keyboard, Qt::Key_Control, Qt::ControlModifier);
    again->SetReplyReference(answered);
    EXPECT_TRUE(again->ReplyStrip()->isVisible());
    EXPECT_FALSE(settingsRecord().HideReplyInfo);
}

TEST_F(SendWindow, ReplyMarksTheAnsweredMessageRead)
{
    const std::int32_t answered = add(folder::Inbox, u"e7"_s, u"0151"_s, u"Anna"_s, u"Hi?"_s, 1, 0);
    CSendSms* w = open();
    w->SetRecipientText(u"0151"_s);
    w->SetReplyReference(answered);
    w->MessageField()->setPlainText(u"Yes"_s);
    ASSERT_TRUE(w->Send());
    MessageRecord m;
    ASSERT_TRUE(store().inbox.FindById(answered, &m));
    EXPECT_TRUE(m.Flags & flags::Read);
    // The reply is recorded as read once for e7 and queued with ReplyToId naming the answered
    // message.
    EXPECT_EQ(reads, QStringList{u"e7:1:1"_s});
    const auto queued = store().outbox.Records();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].ReplyToId, answered);
}

TEST_F(SendWindow, ListsAddRowsAndModesSwitch)
{
    const int anna = contact(u"Anna"_s, u"0151111111"_s, u"Team"_s);
    contact(u"Ben"_s, u"0152222222"_s, u"Team"_s);
    // The last argument true marks Anna as favourite, which the favourites mode relies on.
    contactList().Update(anna, u"Anna"_s, u"0151111111"_s, {}, {}, -1, true);
    CSendSms* w = open();
    // A letter in the search field switches to the contacts and filters them.
    QTest::keyClicks(w->SearchField(), u"b"_s);
    EXPECT_EQ(w->CurrentMode(), CSendSms::ContactsMode);
    ASSERT_EQ(w->ContactListView()->model()->rowCount(), 1);
    w->ContactListView()->selectAll();
    w->AddSelected();
    // Ben is already a recipient, so the second Add is skipped and the count stays at 1.
    w->AddSelected(); // already there: skipped
    EXPECT_EQ(w->RecipientCount(), 1);
    w->SetMode(CSendSms::FavouritesMode);
    ASSERT_EQ(w->ContactListView()->model()->rowCount(), 1);
    EXPECT_EQ(w->ContactListView()->model()->index(0, 0).data().toString(), u"Anna"_s);
    w->SetMode(CSendSms::GroupsMode);
    ASSERT_EQ(w->GroupList()->topLevelItemCount(), 1);
    w->GroupList()->topLevelItem(0)->setSelected(true);
    w->AddSelected();
    // The Team group adds Ben and Anna, in that order, with no duplicate entry.
    EXPECT_EQ(w->ToField()->GetRecipientText(), u"0152222222<Ben>,0151111111<Anna>"_s);
    // Templates: Select inserts the text and returns to the message.
    store().templates.Add({u"Late"_s, u"I am late"_s});
    w->SetMode(CSendSms::TemplatesMode);
    ASSERT_EQ(w->TemplateList()->topLevelItemCount(), 1);
    w->TemplateList()->topLevelItem(0)->setSelected(true);
    // Selecting a template puts its text into the message field and returns to the message mode.
    w->SelectTemplate();
    EXPECT_EQ(w->CurrentMode(), CSendSms::MessageMode);
    EXPECT_EQ(w->MessageField()->toPlainText(), u"I am late"_s);
}

TEST_F(SendWindow, EmptyGroupListSaysSo)
{
    CSendSms* w = open();
    w->SetMode(CSendSms::GroupsMode);
    ASSERT_EQ(w->GroupList()->topLevelItemCount(), 1);
    // With no groups, one row holds text 220 instead of a group.
    EXPECT_EQ(w->GroupList()->topLevelItem(0)->text(0), GetText(220));
}

// An empty recently used or favourites list says so in grey, without a row: nothing to select and
// nothing that Add could take as a recipient. A list with rows, and the contacts, show no such text.
TEST_F(SendWindow, EmptyContactListsSaySoWithoutARow)
{
    CSendSms* w = open();
    ContactRowsView* view = w->ContactListView();
    const struct {
        int mode;
        int textId;
    } empty[] = {{CSendSms::RecentMode, CSendSms::kListTexts + 9},
                 {CSendSms::FavouritesMode, CSendSms::kListTexts + 10}};
    // For each empty list: no rows, a placeholder text, and Add after selectAll takes nothing.
    for (const auto& c : empty) {
        w->SetMode(c.mode);
        ASSERT_EQ(view->model()->rowCount(), 0) << c.mode;
        EXPECT_TRUE(view->ShowsPlaceholder()) << c.mode;
        EXPECT_EQ(view->PlaceholderText(), GetText(c.textId)) << c.mode;
        EXPECT_FALSE(view->PlaceholderText().isEmpty()) << c.mode;
        view->selectAll();
        w->AddSelected();
        EXPECT_EQ(w->RecipientCount(), 0) << c.mode;
        EXPECT_TRUE(w->ToField()->GetRecipientText().isEmpty()) << c.mode;
    }
    // The text is painted: the empty area looks different without it.
    const QImage withText = view->viewport()->grab().toImage();
    const QString text = view->PlaceholderText();
    view->SetPlaceholderText({});
    EXPECT_NE(view->viewport()->grab().toImage(), withText);
    view->SetPlaceholderText(text);

    // Contacts mode with no contacts shows its own placeholder text.
    w->SetMode(CSendSms::ContactsMode);
    EXPECT_TRUE(view->ShowsPlaceholder()) << "an empty address book";
    EXPECT_EQ(view->PlaceholderText(), GetText(CSendSms::kListTexts + 11));

    const int anna = contact(u"Anna"_s, u"0151111111"_s);
    contactList().Update(anna, u"Anna"_s, u"0151111111"_s, {}, {}, -1, true);
    recentNumbers().PutAtFront(u"Ben"_s, u"0152222222"_s);
    // One favourite, one recent number and one contact give each mode one row and no placeholder.
    for (const int mode : {CSendSms::RecentMode, CSendSms::FavouritesMode, CSendSms::ContactsMode}) {
        w->SetMode(mode);
        ASSERT_EQ(view->model()->rowCount(), 1) << mode;
        EXPECT_FALSE(view->ShowsPlaceholder()) << mode;
    }
    // A search that finds no one says so, and the hint no longer offers Enter to select.
    QTest::keyClicks(w->SearchField(), u"Zoe"_s);
    ASSERT_EQ(view->model()->rowCount(), 0);
    EXPECT_TRUE(view->ShowsPlaceholder());
    EXPECT_TRUE(w->HintText().isEmpty());
    w->SearchField()->clear();
    QTest::keyClicks(w->SearchField(), u"Ann"_s);
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_FALSE(view->ShowsPlaceholder());
    // Once the search finds a match again, the hint comes back as text 322.
    EXPECT_EQ(w->HintText(), GetText(322));
}

// With the German file shipped with the program, the window's own captions come from it, and the
// window asks for no number that the file lacks.
TEST_F(SendWindow, GermanWindowTakesItsCaptionsFromTheShippedFile)
{
    // The shipped file is copied into the program folder's LANG folder before the language is
    // selected.
    const QByteArray bytes = test::readFile(QStringLiteral(TELLVANE_SOURCE_DIR "/resources/LANG/DE.txt"));
    ASSERT_FALSE(bytes.isEmpty());
    QDir().mkpath(paths().programFolder + u"LANG"_s);
    test::writeFile(paths().programFolder + u"LANG/DE.txt"_s, bytes);
    language().SelectLanguage(0, 1031);
    // Its destructor selects the other language again even when an ASSERT returns early.
    struct BackToEnglish {
        ~BackToEnglish() { language().SelectLanguage(-1, 1033); }
    } restore;
    // The expected captions come from parsing the same bytes, so the checks compare against the
    // file itself.
    const QHash<int, QString> de = ParseLanguageLines(DecodeLanguageFile(bytes));

    CSendSms* w = open();
    // Each mode tab, found by object name, must carry the file's text for that mode.
    for (int mode = CSendSms::MessageMode; mode <= CSendSms::TemplatesMode; ++mode) {
        auto* tab = w->findChild<QToolButton*>(u"modeTab%1"_s.arg(mode));
        ASSERT_NE(tab, nullptr) << mode;
        ASSERT_TRUE(de.contains(CSendSms::kModeTexts + mode)) << mode;
        EXPECT_EQ(tab->text(), de[CSendSms::kModeTexts + mode]) << mode;
    }
    auto* to = w->findChild<QLabel*>(u"toLabel"_s);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->text(), de.value(204) + u':');
    EXPECT_EQ(w->SpellButton()->text(), de.value(312));
    w->SetMode(CSendSms::GroupsMode);
    const QTreeWidgetItem* header = w->GroupList()->headerItem();
    EXPECT_EQ(header->text(0), de.value(CSendSms::kListTexts + 4));
    EXPECT_EQ(header->text(1), de.value(CSendSms::kListTexts + 5));
    w->SetMode(CSendSms::RecentMode);
    EXPECT_EQ(w->ContactListView()->PlaceholderText(), de.value(CSendSms::kListTexts + 9));
    w->SetMode(CSendSms::FavouritesMode);
    EXPECT_EQ(w->ContactListView()->PlaceholderText(), de.value(CSendSms::kListTexts + 10));
    w->SetMode(CSendSms::TemplatesMode);
    // The dialogs the window opens.
    {
        CPasteNumbers paste(u"0151\t0170"_s);
        CTemplateDlg templ(u"a"_s, u"b"_s);
        CFavoritesDlg favourite(contactList(), {}, {}, -1);
        CAddContactDlg contact;
        CCategoryDlg category(contactList());
        CGroupDialog groups;
        EXPECT_EQ(contact.windowTitle(), de.value(kContactWindowTexts));
        EXPECT_EQ(groups.windowTitle(), de.value(kContactWindowTexts + 200));
        CSearchContactsList list(nullptr);
        EXPECT_EQ(list.windowTitle(), u"Tellvane - "_s + de.value(222));
    }
    // The counter stays 0 only if every text id used above exists in the file.
    EXPECT_EQ(language().MissingNoticeCounter(), 0) << "a number the German file lacks";
}

// A send window opens centred over the window it was opened from, or on the screen when that is
// not shown (a reply from the notification panel while the main window is in the tray), and
// always whole on the screen.
TEST_F(SendWindow, OpensCentredOverItsOpenerElseOnTheScreen)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget opener;
    // An opener inset from the screen's free area, so a window centred on it fits.
    opener.setGeometry(QRect(free.topLeft() + QPoint(20, 10), free.size() - QSize(40, 30)));
    opener.show();
    // Placed before the window frame is known: centred to within the frame's width.
    const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 6; };
    window = OpenSendWindow(-1, -1, {}, {}, &opener);
    EXPECT_TRUE(near(window->frameGeometry().center(), opener.frameGeometry().center()));
    delete window.data();

    // A hidden opener counts as no opener: the window centres on the screen's free area.
    opener.hide();
    window = OpenSendWindow(-1, -1, {}, {}, &opener);
    EXPECT_TRUE(near(window->frameGeometry().center(), free.center()));
    delete window.data();
    window = OpenSendWindow(-1, -1, {}, {}); // no opener at all
    EXPECT_TRUE(near(window->frameGeometry().center(), free.center()));

    // An opener at the screen's edge: the window is moved in rather than cut off.
    opener.setGeometry(QRect(free.bottomRight() - QPoint(100, 80), QSize(200, 160)));
    opener.show();
    const QRect placed(SendWindowPosition(QSize(300, 200), &opener), QSize(300, 200));
    EXPECT_TRUE(free.contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_EQ(placed.bottomRight(), free.bottomRight());
}
