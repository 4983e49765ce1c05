/*
 * Implements the send window. At the top is the recipient field; beside it are a column of six
 * mode buttons and a stack of four pages: message, one contact list shared by the contacts, recent
 * and favourites modes, groups, and templates. A status bar below shows hints and the message
 * size. SetMode switches the page and fills it, and AddSelected carries the chosen list rows or
 * groups into the recipient field. Send commits typed recipients, checks recipients, text and
 * length, and calls SendToRecipients; on success it removes the draft the window came from and
 * marks the answered message read before closing. Closing with unsent text outside a draft asks
 * through the replaceable SendWindowServices whether to save it, and OpenSendWindow places, fills
 * and shows a new window.
 */
#include "ui/send/SendSms.h"

#include "contacts/ContactGroups.h"
#include "contacts/Recipients.h"
#include "core/Language.h"
#include "core/MessageLimits.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "store/Store.h"
#include "sync/Outbox.h"
#include "ui/contacts/CategoryDialog.h"
#include "ui/contacts/FavouritesDialog.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/notify/ReplyInfo.h"
#include "ui/ribbon/RibbonIcons.h"
#include "ui/send/ContactFilter.h"
#include "ui/send/ContactRowsModel.h"
#include "ui/send/ContactRowsView.h"
#include "ui/send/MessageEdit.h"
#include "ui/send/SearchContacts.h"
#include "ui/send/Spelling.h"
#include "ui/send/TemplateDialog.h"
#include "view/Smileys.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// These defaults show the real dialogs; ResetSendWindowServices puts them back after a caller has
// replaced the functions.
SendWindowServices defaultServices()
{
    SendWindowServices s;
    s.askSaveDraft = [](QWidget* parent) {
        const auto b = QMessageBox::question(parent, u"Tellvane"_s, GetText(446),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::Yes);
        // Any answer other than Yes or No, including closing the box, counts as Cancel.
        return b == QMessageBox::Yes  ? SendWindowServices::Yes
               : b == QMessageBox::No ? SendWindowServices::No
                                      : SendWindowServices::Cancel;
    };
    s.editTemplate = [](QWidget* parent, QString* name, QString* text) {
        return RunTemplateDialog(parent, name, text);
    };
    s.chooseCategory = [](QWidget* parent) { return RunCategoryDialog(parent); };
    return s;
}

// Marks the answered message read, keeping its other state bits, and tells the phone. The
// reference is a message of the inbox, of a user folder, or a conversation entry.
void MarkAnsweredRead(std::int32_t localId)
{
    Store& s = store();
    MessageRecord m;
    int folderId = folder::Inbox;
    MessageList* list = &s.inbox;
    // The id is looked up in the inbox first, then in conversations, then in user folders. A
    // conversation entry is mapped to its inbox message through EntryId; without a match nothing
    // is marked.
    if (!s.inbox.FindById(localId, &m)) {
        if (s.conv.FindById(localId, &m)) {
            if (m.EntryId.isEmpty() || !s.inbox.FindByEntryId(m.EntryId, &m)) return;
        } else if (s.user.FindById(localId, &m)) {
            folderId = m.FolderId;
            list = &s.user;
        } else {
            return;
        }
    }
    // An already read message gets no write, no journal entry and no notice.
    if (m.Flags & flags::Read) return;
    list->SetFlags(m.LocalId, (m.Flags & flags::StateBits) | flags::Read);
    // The journal hook is optional; when set, it records the read state for the entry and folder.
    if (journalSeam().RecordReadState) journalSeam().RecordReadState(m.EntryId, folderId, 1);
    notices().Post(UM_RECORD_CHANGED, folderId, m.LocalId);
}

QToolButton* modeButton(const QIcon& icon, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setText(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(64, 50);
    // Mode buttons take no focus, so Tab moves only among the field, the message and Send.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

SendWindowServices& sendWindowServices()
{
    // A function-local static, built with the default services on first use and shared by every
    // window.
    static SendWindowServices s = defaultServices();
    return s;
}

void ResetSendWindowServices()
{
    sendWindowServices() = defaultServices();
}

CSendSms::CSendSms(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"sendSms"_s);
    setWindowTitle(GetText(199));
    setWindowIcon(QApplication::windowIcon());
    resize(600, 500);

    // Ctrl held while the window opens brings the reply strip back.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) && settingsRecord().HideReplyInfo) {
        settingsRecord().HideReplyInfo = false;
        settingsRecord().Save();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(4);

    auto* toRow = new QHBoxLayout;
    auto* toLabel = new QLabel(GetText(204, true), this);
    toLabel->setObjectName(u"toLabel"_s);
    m_to = new CSearchContacs(this);
    toRow->addWidget(toLabel, 0, Qt::AlignTop);
    toRow->addWidget(m_to, 1);
    layout->addLayout(toRow);

    m_countStrip = new QLabel(this);
    m_countStrip->setObjectName(u"countStrip"_s);
    {
        // The count strip uses the conversation font converted for this screen, fixed at 8 points
        // bold.
        QFont f = QFontFromLogFont(currentSettings().ConversationFont, logicalDpiY());
        f.setPointSize(8);
        f.setBold(true);
        m_countStrip->setFont(f);
    }
    m_countStrip->setStyleSheet(
        u"QLabel#countStrip { border-top: 1px solid palette(mid); padding: 3px 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:0.5 #eef2f7, stop:1 #e2e8f0); }"_s);
    m_countStrip->hide();
    layout->addWidget(m_countStrip);

    m_replyStrip = new CReplyInfo(this);
    // Closing the strip hides it now and, through the saved HideReplyInfo, in later windows.
    m_replyStrip->closeClicked = [this] {
        settingsRecord().HideReplyInfo = true;
        settingsRecord().Save();
        m_replyStrip->hide();
    };
    m_replyStrip->hide();
    layout->addWidget(m_replyStrip);

    auto* middle = new QHBoxLayout;
    auto* tabColumn = new QVBoxLayout;
    tabColumn->setSpacing(0);
    m_tabs = new QButtonGroup(this);
    const RibbonPicture tabs[] = {RibbonPicture::New,  RibbonPicture::Search, RibbonPicture::Sync,
                                  RibbonPicture::Call, RibbonPicture::Groups, RibbonPicture::Paste};
    // Button ids 0 to 5 reach SetMode through idClicked as mode numbers, and SetMode checks the
    // button with the same id.
    for (int i = 0; i < 6; ++i) {
        QToolButton* b = modeButton(ribbonIcon(tabs[i]), GetText(kModeTexts + i), this);
        b->setObjectName(u"modeTab%1"_s.arg(i));
        m_tabs->addButton(b, i);
        tabColumn->addWidget(b);
    }
    tabColumn->addStretch();
    middle->addLayout(tabColumn);

    auto* right = new QVBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(GetText(188));
    m_search->setClearButtonEnabled(true);
    right->addWidget(m_search);
    m_pages = new QStackedWidget(this);
    auto* messagePage = new QWidget(m_pages);
    auto* listPage = new QWidget(m_pages);
    auto* groupPage = new QWidget(m_pages);
    auto* templatePage = new QWidget(m_pages);
    // The builders create the widgets used below in the tab order and key filter. The pages are
    // added in the order 0 to 3 that SetMode selects by index.
    buildMessagePage(messagePage);
    buildListPage(listPage);
    buildGroupPage(groupPage);
    buildTemplatePage(templatePage);
    for (QWidget* p : {messagePage, listPage, groupPage, templatePage})
        m_pages->addWidget(p);
    right->addWidget(m_pages, 1);
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(true);
    m_hint = new QLabel(status);
    m_size = new QLabel(status);
    m_size->setObjectName(u"sizePane"_s);
    m_size->setMinimumWidth(80);
    m_size->setAlignment(Qt::AlignCenter);
    status->addWidget(m_hint, 1);
    status->addPermanentWidget(m_size);
    layout->addWidget(status);

    connect(m_tabs, &QButtonGroup::idClicked, this, &CSendSms::SetMode);
    // Every layout of the recipient field triggers a recount, so the strip follows boxes as they
    // are added or removed.
    connect(m_to, &CSearchContacs::boxesLaidOut, this, &CSendSms::recount);
    // Tab from the recipient line lands in the message, switching back to the message page first
    // when another page is shown.
    connect(m_to, &CSearchContacs::tabPressed, this, [this] {
        if (m_mode != MessageMode) SetMode(MessageMode);
        m_message->setFocus(Qt::TabFocusReason);
    });
    connect(m_to, &CSearchContacs::focusEntered, this, [this] { m_hint->setText(GetText(306)); });
    connect(m_to, &CSearchContacs::focusLeft, this, [this] { m_hint->clear(); });
    // Typing in the search field, or pressing Enter in it, switches to the contacts list and
    // filters it.
    connect(m_search, &QLineEdit::textEdited, this, [this] {
        if (m_mode != ContactsMode) SetMode(ContactsMode);
        filterContacts();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_mode != ContactsMode) SetMode(ContactsMode);
        filterContacts();
    });

    // These calls close the focus order into a cycle. eventFilter also sends Tab from Send back to
    // the recipient line.
    setTabOrder(m_to->Edit(), m_message);
    setTabOrder(m_message, m_send);
    setTabOrder(m_send, m_to->Edit());
    // Key presses in each listed widget pass through eventFilter for Ctrl+Enter, F3 and Tab from
    // Send.
    for (QWidget* w : std::initializer_list<QWidget*>{m_to->Edit(), m_message, m_send, m_search, m_contactView,
                                                      m_groups, m_templates, m_report})
        watchKeys(w);

    m_sizeTimer = new QTimer(this);
    // The size pane is refreshed by this timer every 330 ms, not on each edit.
    m_sizeTimer->setInterval(330);
    connect(m_sizeTimer, &QTimer::timeout, this, &CSendSms::UpdateSize);
    m_sizeTimer->start();

    // When the application quits, unsent text is kept as a draft without asking.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CSendSms::KeepAsDraftOnQuit);

    // The window opens on the message page, and recount sets the strip for the empty field.
    SetMode(MessageMode);
    recount();
    m_to->setFocus();
}

void CSendSms::KeepAsDraftOnQuit()
{
    // There is nothing to keep when the message is empty or the window came from a draft. The
    // message is cleared afterwards, so the later close does not ask about it again.
    if (m_message->toPlainText().isEmpty() || m_draftId >= 0) return;
    saveDraft();
    m_message->clear();
}

CSendSms::~CSendSms()
{
    // The window's own close, in the base destructor, moves the focus out of the recipient field:
    // its signals must not reach this window any more.
    disconnect(m_to, nullptr, this, nullptr);
}

void CSendSms::buildMessagePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* smileys = new QHBoxLayout;
    smileys->setSpacing(0);
    for (const Smiley& s : PickerSmileys()) {
        auto* b = new QToolButton(page);
        const QIcon icon(SmileyPicturePath(s));
        // A smiley without a picture is shown by its code as text.
        if (icon.isNull()) b->setText(s.code);
        b->setIcon(icon);
        b->setToolTip(s.code);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, code = s.code] {
            // The code is inserted at the caret with a leading blank.
            m_message->textCursor().insertText(u' ' + code);
            m_message->setFocus();
        });
        smileys->addWidget(b);
    }
    smileys->addStretch();
    v->addLayout(smileys);
    m_message = new CSendMessageEdit(page);
    m_message->setObjectName(u"messageField"_s);
    m_message->setFont(QFontFromLogFont(currentSettings().ConversationFont, logicalDpiY()));
    m_message->SetSpeller(Speller::ForProgram());
    v->addWidget(m_message, 1);
    auto* bottom = new QHBoxLayout;
    m_report = new QCheckBox(GetText(305), page);
    m_report->setChecked(currentSettings().DLR);
    m_spell = new QPushButton(GetText(312), page);
    // The spelling button appears only when a speller was set.
    m_spell->setVisible(m_message->SpellerInUse() != nullptr);
    m_send = new QPushButton(GetText(197), page);
    m_send->setObjectName(u"sendButton"_s);
    m_send->setToolTip(GetText(436));
    // Send is not made the default button; sending by keyboard goes through Ctrl+Enter in
    // eventFilter.
    m_send->setDefault(false);
    bottom->addWidget(m_report);
    bottom->addStretch();
    bottom->addWidget(m_spell);
    bottom->addWidget(m_send);
    v->addLayout(bottom);
    connect(m_send, &QPushButton::clicked, this, &CSendSms::Send);
    connect(m_spell, &QPushButton::clicked, this, &CSendSms::runSpellCheck);
}

void CSendSms::buildListPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    m_contactModel = new ContactRowsModel(this);
    m_contactView = new ContactRowsView(page);
    m_contactView->setObjectName(u"contactList"_s);
    m_contactView->setModel(m_contactModel);
    m_contactView->setRootIsDecorated(false);
    m_contactView->setUniformRowHeights(true);
    m_contactView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_contactView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_contactView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_contactView->header()->resizeSection(0, 170);
    m_contactView->header()->resizeSection(1, 120);
    v->addWidget(m_contactView, 1);
    auto* add = new QPushButton(GetText(198), page);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(add);
    v->addLayout(row);
    connect(add, &QPushButton::clicked, this, &CSendSms::AddSelected);
    connect(m_contactView, &QTreeView::doubleClicked, this, &CSendSms::AddSelected);
    m_contactView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_contactView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = m_contactView->indexAt(pos);
        // A click on empty space gives a default Contact, which only the entry that passes an
        // empty contact uses.
        const Contact row = at.isValid() ? m_contactModel->Rows().at(at.row()) : Contact();
        QMenu menu(this);
        if (m_mode == FavouritesMode) {
            // In favourites mode, one entry opens the favourites dialog empty with id -1. On a
            // row, a second entry opens it for that contact with its id, and a third removes the
            // contact. In other modes a row can be opened in the dialog with id -1.
            menu.addAction(GetText(kListTexts + 0), this, [this] { favourite({}, {}, -1); });
            if (at.isValid()) {
                menu.addAction(GetText(kListTexts + 1), this,
                               [this, row] { favourite(row.name, row.number, row.id); });
                menu.addAction(GetText(kListTexts + 2), this, [this, row] {
                    if (contactList().Remove(row.id)) contactList().Save();
                    // Setting -1 forces fillList to rebuild, since it skips a mode it already
                    // shows.
                    m_listFilledAs = -1;
                    fillList(FavouritesMode);
                });
            }
        } else if (at.isValid()) {
            menu.addAction(GetText(kListTexts + 3), this,
                           [this, row] { favourite(row.name, row.number, -1); });
        }
        // A menu with no entries, as on empty space outside favourites mode, is not shown.
        if (!menu.isEmpty()) menu.exec(m_contactView->viewport()->mapToGlobal(pos));
    });
}

void CSendSms::favourite(const QString& name, const QString& number, int id)
{
    // The list is rebuilt only when the dialog returns true.
    if (!RunFavouritesDialog(this, name, number, id)) return;
    m_listFilledAs = -1;
    fillList(m_mode);
}

void CSendSms::buildGroupPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    m_groups = new QTreeWidget(page);
    m_groups->setObjectName(u"groupList"_s);
    m_groups->setRootIsDecorated(false);
    m_groups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_groups->setHeaderLabels({GetText(kListTexts + 4), GetText(kListTexts + 5)});
    m_groups->header()->resizeSection(0, 170);
    v->addWidget(m_groups, 1);
    auto* add = new QPushButton(GetText(198), page);
    auto* categories = new QPushButton(GetText(kListTexts + 6), page);
    categories->setToolTip(GetText(kListTexts + 7));
    auto* row = new QHBoxLayout;
    row->addWidget(categories);
    row->addStretch();
    row->addWidget(add);
    v->addLayout(row);
    connect(add, &QPushButton::clicked, this, &CSendSms::AddSelected);
    connect(m_groups, &QTreeWidget::itemDoubleClicked, this, &CSendSms::AddSelected);
    connect(categories, &QPushButton::clicked, this, &CSendSms::AddCategory);
}

void CSendSms::buildTemplatePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    m_templates = new QTreeWidget(page);
    m_templates->setObjectName(u"templateList"_s);
    m_templates->setRootIsDecorated(false);
    m_templates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_templates->setHeaderLabels({GetText(354), GetText(355)});
    m_templates->header()->resizeSection(0, 140);
    m_templates->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(m_templates, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(GetText(198), page);
    auto* edit = new QPushButton(GetText(357), page);
    auto* remove = new QPushButton(GetText(358), page);
    auto* select = new QPushButton(GetText(359), page);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(select);
    v->addLayout(row);
    connect(add, &QPushButton::clicked, this, &CSendSms::addTemplate);
    connect(edit, &QPushButton::clicked, this, &CSendSms::editTemplate);
    connect(remove, &QPushButton::clicked, this, &CSendSms::deleteTemplates);
    connect(select, &QPushButton::clicked, this, &CSendSms::SelectTemplate);
    connect(m_templates, &QTreeWidget::itemDoubleClicked, this, &CSendSms::SelectTemplate);
    connect(m_templates, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(GetText(kListTexts + 0), this, &CSendSms::addTemplate);
        menu.addAction(GetText(kListTexts + 1), this, &CSendSms::editTemplate);
        menu.addAction(GetText(kListTexts + 2), this, &CSendSms::deleteTemplates);
        menu.exec(m_templates->viewport()->mapToGlobal(pos));
    });
}

void CSendSms::watchKeys(QWidget* w)
{
    w->installEventFilter(this);
}

bool CSendSms::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled; all other events pass on unchanged.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Enter is swallowed in every watched widget, but it sends only when Send is enabled
        // and the templates page is not shown.
        if (m_send->isEnabled() && m_mode != TemplatesMode) Send();
        return true;
    }
    // F3 runs the contact filter again, which does nothing outside contacts mode.
    if (key->key() == Qt::Key_F3) {
        filterContacts();
        return true;
    }
    // Tab from Send wraps back to the recipient field.
    if (watched == m_send && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
        m_to->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CSendSms::SetReplyReference(std::int32_t localId)
{
    m_replyTo = localId;
    MessageRecord answered;
    // The strip shows the answered text when the id is found in any of the three lists and the
    // setting does not hide it. m_replyTo is kept even when the id is not found.
    const bool found = localId >= 0 && (store().inbox.FindById(localId, &answered) ||
                                        store().conv.FindById(localId, &answered) ||
                                        store().user.FindById(localId, &answered));
    if (found && !currentSettings().HideReplyInfo) {
        m_replyStrip->SetText(answered.Text);
        m_replyStrip->show();
    }
    m_message->setFocus();
}

void CSendSms::SetDraftReference(std::int32_t localId)
{
    m_draftId = localId;
}

void CSendSms::SetRecipientText(const QString& text)
{
    m_to->SetRecipientText(text);
}

void CSendSms::SetMessageText(const QString& text)
{
    // Tabs and control characters become blanks, as for pasted text, and the caret goes to the
    // end.
    m_message->setPlainText(PlainMessageText(text));
    m_message->moveCursor(QTextCursor::End);
}

QString CSendSms::HintText() const
{
    return m_hint->text();
}

QString CSendSms::SizeText() const
{
    return m_size->text();
}

void CSendSms::recount()
{
    // A group box stands for all its members: the strip counts the people the message goes to.
    m_recipientCount = int(m_to->Entries().size());
    // The strip appears from two recipients on, counted after groups are expanded and duplicates
    // removed: one group of three members gives 3.
    const bool show = m_recipientCount >= 2;
    if (show) m_countStrip->setText(GetText(441).replace(u"%i"_s, QString::number(m_recipientCount)));
    if (m_countStrip->isVisibleTo(this) != show) m_countStrip->setVisible(show);
}

void CSendSms::SetMode(int mode)
{
    // Out-of-range modes are ignored. The message page is index 0, and the three list modes share
    // index 1.
    if (mode < MessageMode || mode > TemplatesMode) return;
    m_mode = mode;
    m_tabs->button(mode)->setChecked(true);
    switch (mode) {
    case MessageMode:
        m_pages->setCurrentIndex(0);
        m_message->setFocus();
        break;
    case ContactsMode:
    case RecentMode:
    case FavouritesMode:
        m_pages->setCurrentIndex(1);
        fillList(mode);
        break;
    case GroupsMode:
        m_pages->setCurrentIndex(2);
        fillGroups();
        break;
    case TemplatesMode:
        m_pages->setCurrentIndex(3);
        fillTemplates();
        break;
    }
    // The size pane shows only on the message page, and UpdateSize returns early on the others.
    m_size->setVisible(mode == MessageMode);
}

void CSendSms::fillList(int mode)
{
    // Contacts mode always goes to filterContacts, which has its own cache check. Recent and
    // favourites are rebuilt only when the list last showed another mode.
    if (mode == ContactsMode) {
        filterContacts();
        return;
    }
    if (m_listFilledAs == mode) return;
    QList<Contact> rows;
    if (mode == RecentMode) {
        rows = recentNumbers().Contacts();
    } else {
        contactList().ForEach([&rows](const Contact& c) {
            if (c.favourite) rows.append(c);
        });
    }
    m_contactModel->SetRows(std::move(rows));
    m_contactView->SetPlaceholderText(GetText(mode == RecentMode ? kListTexts + 9 : kListTexts + 10));
    m_listFilledAs = mode;
}

void CSendSms::filterContacts()
{
    if (m_mode != ContactsMode) return;
    const QString text = m_search->text().trimmed();
    // The search is skipped when the list already shows contacts for the same filter text. An
    // empty result is always searched again.
    if (m_listFilledAs == ContactsMode && m_contactModel->property("filter").toString() == text &&
        m_contactModel->rowCount() > 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Unlike the pop-up, this search has no row limit.
    const SearchResult found = FilterContacts(contactList(), text, currentSettings().SearchInString);
    QList<Contact> rows;
    rows.reserve(found.rows.size());
    for (const SearchRow& r : found.rows)
        rows.append(r.contact);
    const bool none = rows.isEmpty();
    m_contactModel->SetRows(std::move(rows));
    m_contactView->SetPlaceholderText(GetText(kListTexts + 11));
    m_contactModel->setProperty("filter", text);
    m_listFilledAs = ContactsMode;
    QGuiApplication::restoreOverrideCursor();
    // With no row there is no contact for Enter to select.
    m_hint->setText(text.isEmpty() || none ? QString() : GetText(322));
}

void CSendSms::fillGroups()
{
    m_groups->clear();
    // The setting chooses between the stored contact groups of the current phone, whose items
    // carry member ids in UserRole, and the category groups. Category items are marked in UserRole
    // + 1 so that AddSelected adds them as group boxes.
    const bool oldStyle = currentSettings().ShowOldStyleGroup;
    if (oldStyle) {
        ContactGroupStore groups;
        groups.LoadForCurrentPhone();
        for (const ContactGroup& g : groups.Groups()) {
            QStringList names;
            for (int id : g.members) {
                Contact c;
                if (contactList().FindById(id, &c)) names.append(c.name);
            }
            auto* item = new QTreeWidgetItem(m_groups, {g.name, names.join(u", "_s)});
            item->setData(0, Qt::UserRole, QVariant::fromValue(g.members));
        }
    } else {
        for (const CategoryGroup& g : CategoryGroups()) {
            auto* item = new QTreeWidgetItem(m_groups, {g.name, g.memberNames.join(u", "_s)});
            item->setData(0, Qt::UserRole + 1, true);
        }
    }
    // An empty list gets one item that cannot be selected, holding a placeholder text.
    if (m_groups->topLevelItemCount() == 0) {
        auto* empty = new QTreeWidgetItem(m_groups, {GetText(220)});
        empty->setFlags(Qt::NoItemFlags);
    }
}

void CSendSms::fillTemplates()
{
    m_templates->clear();
    for (const TemplateRecord& t : store().templates.Records()) {
        QString oneLine = t.Text;
        // Line breaks become blanks so each template fits one row; the stored record is unchanged.
        oneLine.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
        new QTreeWidgetItem(m_templates, {t.Name, oneLine});
    }
}

void CSendSms::AddSelected()
{
    // Entries already present are skipped by a text search in the recipient text formatted once,
    // before the loop. AddRecipient then catches numbers that match in another form.
    const QString already = m_to->GetRecipientText();
    if (m_mode >= ContactsMode && m_mode <= FavouritesMode) {
        const QModelIndexList rows = m_contactView->selectionModel()->selectedRows();
        for (const QModelIndex& i : rows) {
            const Contact& c = m_contactModel->Rows().at(i.row());
            if (c.number.trimmed().isEmpty()) continue;
            if (already.contains(FormatRecipientEntry(c.number, c.name))) continue;
            Contact known;
            // The id is passed only while the stored contact still has this number; otherwise the
            // row is added as a bare number.
            const bool inList = contactList().FindById(c.id, &known) && known.number == c.number;
            m_to->AddRecipient(c.number, inList ? c.id : -1, false);
        }
    } else if (m_mode == GroupsMode) {
        for (QTreeWidgetItem* item : m_groups->selectedItems()) {
            if (item->data(0, Qt::UserRole + 1).toBool()) {
                // A category group is added only while it still exists.
                if (FindCategoryGroup(item->text(0))) m_to->AddRecipient(item->text(0), -1, true);
                continue;
            }
            // A contact group adds its members that still exist.
            for (int id : item->data(0, Qt::UserRole).value<QList<int>>()) {
                Contact c;
                if (contactList().FindById(id, &c) && !c.number.trimmed().isEmpty() &&
                    !already.contains(FormatRecipientEntry(c.number, c.name)))
                    m_to->AddRecipient(QString(), id, false);
            }
        }
    }
}

void CSendSms::AddCategory()
{
    const QString chosen = sendWindowServices().chooseCategory(this);
    // Nothing is added for an empty choice or for a category that no longer exists.
    if (!chosen.isEmpty() && FindCategoryGroup(chosen)) m_to->AddRecipient(chosen, -1, true);
}

void CSendSms::SelectTemplate()
{
    const QList<QTreeWidgetItem*> selected = m_templates->selectedItems();
    if (selected.isEmpty()) return;
    TemplateRecord t;
    // Templates are found by the name in the first column, and only the first selected one is
    // used.
    if (!store().templates.Find(selected.front()->text(0), &t)) return;
    SetMode(MessageMode);
    // The template is inserted at the caret after switching to the message page, with tabs and
    // control characters made blanks.
    m_message->textCursor().insertText(PlainMessageText(t.Text));
    m_message->setFocus();
}

void CSendSms::addTemplate()
{
    QString name;
    // A new template starts from the message's selected text; QTextCursor::selectedText gives line
    // breaks as U+2029.
    QString text = m_message->textCursor().selectedText();
    if (!sendWindowServices().editTemplate(this, &name, &text)) return;
    if (name.trimmed().isEmpty()) return;
    TemplateRecord t{name.trimmed(), text};
    // When Add returns false, the record is written through Update instead.
    if (!store().templates.Add(t)) store().templates.Update(t);
    store().templates.Save();
    fillTemplates();
}

void CSendSms::editTemplate()
{
    const QList<QTreeWidgetItem*> selected = m_templates->selectedItems();
    if (selected.isEmpty()) return;
    TemplateRecord t;
    if (!store().templates.Find(selected.front()->text(0), &t)) return;
    const QString oldName = t.Name;
    QString name = t.Name;
    QString text = t.Text;
    if (!sendWindowServices().editTemplate(this, &name, &text) || name.trimmed().isEmpty()) return;
    // A renamed template is deleted under its old name before the new record is added or updated.
    if (name.trimmed() != oldName) store().templates.Delete(oldName);
    TemplateRecord changed{name.trimmed(), text};
    if (!store().templates.Add(changed)) store().templates.Update(changed);
    store().templates.Save();
    fillTemplates();
}

void CSendSms::deleteTemplates()
{
    for (QTreeWidgetItem* item : m_templates->selectedItems())
        store().templates.Delete(item->text(0));
    store().templates.Save();
    fillTemplates();
}

bool CSendSms::Send()
{
    // Typed but uncommitted recipient text becomes a box first, so it is sent too.
    m_to->CommitTyped();
    const QString recipients = m_to->GetRecipientText().trimmed();
    const QString text = m_message->toPlainText();
    if (recipients.isEmpty()) {
        dialogServices().showMessage(this, DialogServices::Icon::Warning, GetText(307));
        return false;
    }
    if (text.isEmpty()) {
        dialogServices().showMessage(this, DialogServices::Icon::Warning, GetText(308));
        return false;
    }
    // Over-long text is refused before sending, and the warning names the text's length and
    // kMaxSmsTextLength.
    if (!SmsTextFits(text)) {
        dialogServices().showMessage(this, DialogServices::Icon::Warning,
                                     GetText(32401)
                                         .replace(u"%1"_s, QString::number(text.size()))
                                         .replace(u"%2"_s, QString::number(kMaxSmsTextLength)));
        return false;
    }
    QString why;
    // A negative result means the send failed; why, when set, is added under the general error
    // text.
    if (SendToRecipients(recipients, text, m_report->isChecked(), m_replyTo, &why) < 0) {
        dialogServices().showMessage(this, DialogServices::Icon::Error,
                                     why.isEmpty() ? GetText(166) : GetText(166) + u"\n"_s + why);
        return false;
    }
    // The draft the window came from is removed only after a successful send, and both notices go
    // out.
    if (m_draftId >= 0 && store().drafts.DeleteById(m_draftId)) {
        store().drafts.Save();
        notices().Post(UM_RECORD_CHANGED, folder::Drafts, m_draftId);
        notices().Post(UM_LIST_CHANGED, folder::Drafts);
    }
    // Only ids from 1 up are marked read.
    if (m_replyTo >= 1) MarkAnsweredRead(m_replyTo);
    // The message is cleared before close, so closeEvent does not offer to save a draft.
    m_message->clear();
    close();
    return true;
}

void CSendSms::saveDraft()
{
    m_to->CommitTyped();
    MessageRecord d{MessageRecord::NoDate{}};
    // The recipient text is also expanded into the draft's Number and Name fields.
    d.RecipientText = m_to->GetRecipientText();
    ExpandRecipients(d.RecipientText, ContactNameLookup(), d.Number, d.Name);
    d.Text = m_message->toPlainText();
    d.ReplyToId = m_replyTo;
    d.FolderId = folder::Drafts;
    d.LocalId = -1;
    d.DateTime = OleDate::FromDateTime(QDateTime::currentDateTime());
    store().drafts.Add(d);
    store().drafts.Save();
    notices().Post(UM_LIST_CHANGED, folder::Drafts);
}

void CSendSms::closeEvent(QCloseEvent* event)
{
    // Only unsent text in a window not opened from a draft brings the question; Cancel keeps the
    // window open.
    if (!m_message->toPlainText().isEmpty() && m_draftId < 0) {
        switch (sendWindowServices().askSaveDraft(this)) {
        case SendWindowServices::Cancel:
            event->ignore();
            return;
        case SendWindowServices::Yes:
            saveDraft();
            break;
        case SendWindowServices::No:
            break;
        }
    }
    // On any accepted close the timer stops and the pop-up, a separate top-level window, is
    // hidden.
    m_sizeTimer->stop();
    m_to->Popup()->hide();
    event->accept();
}

void CSendSms::UpdateSize()
{
    if (m_mode != MessageMode) return;
    const QString text = m_message->toPlainText();
    if (text.isEmpty()) {
        m_size->clear();
        return;
    }
    // Past the longest text the program sends, the pane shows the limit instead of a part count,
    // in the colour of an error; the tip always names the limit.
    const bool tooLong = !SmsTextFits(text);
    const QString tip = GetText(32400).replace(u"%i"_s, QString::number(kMaxSmsTextLength));
    if (m_size->toolTip() != tip) m_size->setToolTip(tip);
    const QString look = tooLong ? u"color: white; background: #c0392b;"_s : QString();
    if (m_size->styleSheet() != look) m_size->setStyleSheet(look);
    if (tooLong) {
        m_size->setText(u" %1/%2 "_s.arg(text.size()).arg(kMaxSmsTextLength));
        return;
    }
    Notice n;
    n.message = UM_COUNT_TARGET;
    n.text = text;
    // The part count comes back synchronously from whatever handles UM_COUNT_TARGET. A count of 0
    // or less shows the length between dashes, as in "- 12 -"; otherwise the pane shows " 12/1 ".
    const int parts = int(notices().Send(n));
    m_size->setText(parts > 0 ? u" %1/%2 "_s.arg(text.size()).arg(parts) : u"- %1 -"_s.arg(text.size()));
}

void CSendSms::runSpellCheck()
{
    // Each press moves to the next misspelt word after the caret; when there is none, the hint
    // says so.
    if (!m_message->SelectNextMisspelt()) {
        m_hint->setText(GetText(kListTexts + 8));
        return;
    }
    m_message->setFocus();
    const QRect at = m_message->cursorRect();
    // The suggestion menu is built at the selected word's caret and shown just under it.
    QMenu* menu = m_message->BuildContextMenu(at.center());
    menu->exec(m_message->viewport()->mapToGlobal(at.bottomLeft()));
    delete menu;
}

QPoint SendWindowPosition(const QSize& size, const QWidget* opener)
{
    // The window centres over the opener's window when that window is visible and not minimised.
    // Otherwise it centres on the screen under the mouse, falling back to the primary screen.
    const QWidget* window = opener ? opener->window() : nullptr;
    const bool overOpener = window && window->isVisible() && !window->isMinimized();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!overOpener) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    const QPoint centre = overOpener ? window->frameGeometry().center() : free.center();
    // For example, with a free area from 0 to 1919, a width of 600 and a centre at x = 1900, the
    // left edge is 1600, which the clamp below moves to 1920 - 600 = 1320.
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(centre);
    // Over a main window near a screen edge the window stays whole on the screen.
    placed.moveLeft(std::max(free.left(), std::min(placed.left(), free.right() + 1 - placed.width())));
    placed.moveTop(std::max(free.top(), std::min(placed.top(), free.bottom() + 1 - placed.height())));
    return placed.topLeft();
}

CSendSms* OpenSendWindow(std::int32_t replyToId, std::int32_t draftId, const QString& recipientText,
                         const QString& text, QWidget* opener)
{
    auto* w = new CSendSms;
    w->layout()->activate(); // the size it shows with, its minimum applied
    w->move(SendWindowPosition(w->size(), opener));
    // Recipients, text and draft id are set before show. The reply reference comes after and puts
    // the focus in the message. Without a reply, given recipients move the focus to the message;
    // otherwise it stays in the recipient field.
    if (!recipientText.isEmpty()) w->SetRecipientText(recipientText);
    if (!text.isEmpty()) w->SetMessageText(text);
    if (draftId >= 0) w->SetDraftReference(draftId);
    w->show();
    if (replyToId >= 0) w->SetReplyReference(replyToId);
    else if (!recipientText.isEmpty()) w->MessageField()->setFocus();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace tv
