/*
 * Lays out the main view: a folder tree beside a right-hand pane that holds a hidden search bar, a
 * message list over a message browser, and optionally a conversation view that replaces the list.
 * Choosing a folder calls ShowFolder, which calls FillList to load the folder's records from the
 * store into the MessageModel, restore column widths and return to the place the user last had in
 * that folder. Selection changes start a short timer that renders the message and marks the one
 * shown before as read. Searching builds a case-folded copy of the records once, and each
 * keystroke then filters that copy into the model. Store changes arrive as notices through
 * HandleNotice.
 */
#include "ui/mainview/MainView.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "ui/mainview/FolderTree.h"
#include "ui/mainview/MessageActions.h"
#include "ui/mainview/MessageModel.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/Translate.h"
#include "ui/notify/ConvInfoDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Delay between a selection change and rendering, so moving quickly through the list renders only
// the row it stops on.
constexpr int kRenderDelayMs = 300;
constexpr int kSearchBarHeight = 84;

// Shares of the list width for each column when none are stored; both sets add up to 1.0.
std::vector<double> defaultFractions(int columns)
{
    if (columns == 5) return {0.2, 0.15, 0.15, 0.4, 0.1};
    return {0.2, 0.15, 0.15, 0.5};
}

// The text case-folded, ASCII letters without the general table (most messages are ASCII).
QString caseFolded(QString text)
{
    // ASCII capitals are lowered in place. At the first code unit of 0x80 or above, the general
    // fold takes over the whole string; letters already lowered fold to themselves, so "Héllo"
    // still ends as "héllo".
    QChar* c = text.data();
    for (QChar* end = c + text.size(); c != end; ++c) {
        const char16_t u = c->unicode();
        if (u >= 0x80) return text.toCaseFolded();
        if (u >= u'A' && u <= u'Z') *c = QChar(char16_t(u + 32));
    }
    return text;
}

// The share of the list's width the Folder column of a search of every folder takes.
constexpr double kFolderFraction = 0.12;

// The locale whose digit grouping the search count uses: the program's language, else the
// user's; English grouping where the system gives none (the "C" locale).
QLocale countLocale()
{
    // The digits are grouped by the program's language when it is not English. Otherwise the
    // system locale is used, with US English grouping in its place when the system locale is "C".
    if (!language().IsEnglish()) return LanguageLocale(language().Choice());
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

// Stored shares are used only when they were saved for the same number of columns. A stored value
// that does not parse, or lies outside (0, 1], becomes 0.15; for example "1.4" or "abc" gives
// 0.15.
std::vector<double> storedFractions(int columns)
{
    auto profile = openProfile();
    const int stored = profile->value(u"ListView/Columns"_s, -1).toInt();
    if (stored != columns) return defaultFractions(columns);
    std::vector<double> out;
    for (int i = 0; i < columns; ++i) {
        bool ok = false;
        const double f = profile->value(u"ListView/Column%1"_s.arg(i), u"0.15"_s).toString().toDouble(&ok);
        out.push_back(ok && f > 0.0 && f <= 1.0 ? f : 0.15);
    }
    return out;
}

// The expanded correspondent groups of the Conversations list are kept in this file, one key per
// line.
QString expandedPath()
{
    return paths().dataFolder + u"/expanded.dat"_s;
}

// Ids 1 through 6 count as fixed folders. Records of any other folder are filtered by their folder
// id when read from the store.
bool isUserFolder(int folderId)
{
    return folderId < 1 || folderId > 6;
}

} // namespace

// Empty unless it is set elsewhere; while it is empty, applyListStyle keeps the list even for the
// styles that ask for a conversation view.
std::function<QWidget*(QWidget*)>& MainView::conversationViewFactory()
{
    static std::function<QWidget*(QWidget*)> factory;
    return factory;
}

std::function<void(QWidget*)>& MainView::conversationInfoBox()
{
    // By default it opens a conversation info dialog that deletes itself when closed. ShowFolder
    // calls it only while it holds a callable.
    static std::function<void(QWidget*)> box = [](QWidget* parent) {
        auto* dialog = new CConvInfoDlg(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->Open();
    };
    return box;
}

// Builds the widgets and their connections. Until the first real resize (see eventFilter), the
// split heights are only a guess based on a 600-pixel pane.
MainView::MainView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"mainView"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_hsplit = new QSplitter(Qt::Horizontal, this);
    m_hsplit->setObjectName(u"mainSplitter"_s);
    outer->addWidget(m_hsplit);

    m_tree = new FolderTree(m_hsplit);
    m_right = new QWidget(m_hsplit);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    // Search bar.
    m_searchBar = new QWidget(m_right);
    m_searchBar->setObjectName(u"searchBar"_s);
    m_searchBar->setFixedHeight(kSearchBarHeight);
    auto* grid = new QGridLayout(m_searchBar);
    grid->setContentsMargins(10, 8, 10, 8);
    m_searchLabel = new QLabel(GetText(208) + u":"_s, m_searchBar);
    m_searchField = new QLineEdit(m_searchBar);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setProperty("controlId", 100);
    m_searchField->setClearButtonEnabled(true);
    m_searchButton = new QPushButton(GetText(207), m_searchBar);
    m_searchButton->setProperty("controlId", 101);
    m_searchAll = new QCheckBox(GetText(209), m_searchBar);
    m_searchAll->setProperty("controlId", 102);
    m_searchCount = new QLabel(m_searchBar);
    m_searchCount->setObjectName(u"searchCount"_s);
    m_searchCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_searchLabel, 0, 0);
    grid->addWidget(m_searchField, 0, 1);
    grid->addWidget(m_searchButton, 0, 2);
    grid->addWidget(m_searchAll, 1, 1);
    grid->addWidget(m_searchCount, 1, 2);
    grid->setColumnStretch(1, 1);
    m_searchLabel->installEventFilter(this);
    m_searchBar->hide();
    right->addWidget(m_searchBar);
    connect(m_searchButton, &QPushButton::clicked, this, &MainView::Search);
    connect(m_searchField, &QLineEdit::returnPressed, this, &MainView::Search);
    connect(m_searchField, &QLineEdit::textChanged, this, &MainView::ApplySearch);
    // The search source depends on the checkbox, so it is dropped. With a filter or text present
    // the list is filtered again at once; otherwise the source is rebuilt when control returns to
    // the event loop.
    connect(m_searchAll, &QCheckBox::toggled, this, [this] {
        m_source = {};
        if (m_filtered || !m_searchField->text().isEmpty())
            ApplySearch();
        else
            m_sourceTimer.start();
    });
    // The field's filter turns Escape into ClearSearch while the field holds text.
    m_searchField->installEventFilter(this);

    m_vsplit = new QSplitter(Qt::Vertical, m_right);
    m_vsplit->setObjectName(u"listSplitter"_s);
    right->addWidget(m_vsplit, 1);

    // Drag-only with a move action: rows are dropped on the folder tree, which reports them
    // through messagesDropped.
    m_model = new MessageModel(this);
    m_list = new QTreeView(m_vsplit);
    m_list->setObjectName(u"messageList"_s);
    m_list->setProperty("controlId", 1013);
    m_list->setModel(m_model);
    m_list->setUniformRowHeights(true);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setIconSize(QSize(16, 16));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    // The list, its viewport and the header's viewport are watched for keys, mouse presses,
    // resizes and the release that ends a column drag.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->header()->viewport()->installEventFilter(this);

    m_browser = new QTextBrowser(m_vsplit);
    m_browser->setObjectName(u"messageArea"_s);
    m_browser->setOpenExternalLinks(true);
    // A taller window (maximised) gives its height to the list; the message area keeps the size
    // the user gave it, which the split remembers (TreeHeight).
    m_vsplit->setStretchFactor(0, 1);
    m_vsplit->setStretchFactor(1, 0);
    m_hsplit->setStretchFactor(1, 1);
    m_hsplit->setSizes({210, 750});

    setTabOrder(m_searchField, m_searchButton);
    setTabOrder(m_searchButton, m_searchAll);
    setTabOrder(m_searchAll, m_tree);
    setTabOrder(m_tree, m_list);

    m_sourceTimer.setSingleShot(true);
    // An interval of zero runs the source build once control returns to the event loop, after the
    // current event is handled.
    m_sourceTimer.setInterval(0);
    connect(&m_sourceTimer, &QTimer::timeout, this, &MainView::prepareSearchSource);
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(kRenderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] { ShowSelectedMessage(false); });

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainView::onSelectionChanged);
    // A second click on the sorted column reverses an ascending sort; any other click sorts
    // ascending. The column and order are kept so that FillList and the search source sort the
    // same way.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool again = m_model->SortColumn() == column;
        const Qt::SortOrder order =
            again && m_model->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_model->sort(column, order);
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(column, order);
        m_sortColumn = column;
        m_sortOrder = order;
        m_source = {}; // the next keystroke searches in the new order
        if (SearchBarShown()) m_sourceTimer.start();
    });
    // Resizes made by RestoreColumnWidths are ignored; only the user's drags mark the widths to be
    // stored on the header's mouse release.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applyingWidths) m_widthsDragged = true;
    });
    // The clicked row is remembered in m_context, so TargetLocalId acts on it even when it is not
    // the selected row. A click outside any record does nothing.
    connect(m_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = m_list->indexAt(pos);
        const MessageRecord* r = m_model->RecordAt(at);
        if (!r) return;
        m_context = r->LocalId;
        Q_EMIT listMenuRequested(r->LocalId, ShowsUnread(r->Flags), m_list->viewport()->mapToGlobal(pos));
    });
    // A match from another folder opens in that folder. In Drafts, double-clicking a message asks
    // for it to be sent again.
    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const int rowFolder = m_model->FolderOf(index);
        if (rowFolder != -1 && rowFolder != m_folder)
            openMatchInItsFolder(index);
        else if (m_folder == folder::Drafts && m_model->RecordAt(index))
            Q_EMIT sendAgainRequested();
    });
    connect(m_tree, &FolderTree::folderChosen, this, [this](int id) { ShowFolder(id, false); });
    connect(m_tree, &FolderTree::messagesDropped, this, &MainView::onDropped);
    connect(m_tree, &FolderTree::renamed, this, &MainView::onRenamed);
    connect(m_tree, &FolderTree::folderMenuRequested, this, &MainView::folderMenuRequested);
    // Dragging the split only restarts the timer. The height is saved 500 ms after the last move,
    // not on every step.
    connect(m_vsplit, &QSplitter::splitterMoved, this, [this] { m_treeHeightTimer.start(); });
    m_treeHeightTimer.setSingleShot(true);
    m_treeHeightTimer.setInterval(500);
    connect(&m_treeHeightTimer, &QTimer::timeout, this, &MainView::storeTreeHeight);

    // The list gets the stored height with at least 80 pixels, and the message area the rest of
    // 600 with at least 120. For example, 300 gives {300, 300} and 550 gives {550, 120}.
    const int listHeight = std::max(80, settingsRecord().TreeHeight);
    m_vsplit->setSizes({listHeight, std::max(120, 600 - listHeight)});
    m_vsplit->installEventFilter(this);
}

MainView::~MainView()
{
    // The expanded groups are saved only while grouped Conversations is shown, the only list that
    // has groups.
    if (m_folder == folder::Conversations && m_model->IsGrouped()) SaveExpanded();
}

void MainView::Initialise()
{
    BuildTree();
    const int stored = settingsRecord().Folder;
    FolderRecord f;
    // Starts in the stored folder unless it is Outbox or no longer exists; Inbox otherwise. The
    // tree is built first so ShowFolder can select the folder in it.
    const int start =
        stored != folder::Outbox && store().folders.FindById(stored, &f) ? stored : folder::Inbox;
    ShowFolder(start, true);
    m_initialised = true;
    SetListFocus();
}

void MainView::BuildTree()
{
    m_tree->Rebuild();
    if (m_folder != 0) m_tree->SelectFolder(m_folder);
}

void MainView::ShowFolder(int folderId, bool selectInTree)
{
    // Id 0 is ignored. The expanded groups of Conversations are saved before the list stops
    // showing them.
    if (folderId == 0) return;
    if (m_folder == folder::Conversations && folderId != folder::Conversations && m_model->IsGrouped())
        SaveExpanded();
    const bool changed = folderId != m_folder;
    // The settings are saved only when the folder differs from the stored one.
    if (settingsRecord().Folder != folderId) {
        settingsRecord().Folder = folderId;
        settingsRecord().Save();
    }
    // Runs while m_folder is still the old folder, because markShownRead looks the message up in
    // that folder's list.
    markShownRead();
    if (selectInTree) m_tree->SelectFolder(folderId);
    m_folder = folderId;
    // The list is refilled only for a different folder. Choosing the same folder again only
    // reapplies the list style and emits folderShown.
    if (changed) {
        FillList();
        // The info box opens on reaching Conversations with list style 0, and only while the
        // Warning1 setting is unset.
        if (folderId == folder::Conversations && currentSettings().ListStyle == 0 &&
            !currentSettings().Warning1 && conversationInfoBox())
            conversationInfoBox()(this);
    }
    applyListStyle();
    Q_EMIT folderShown(folderId);
}

// Disables the list and pushes a wait cursor. Each call with true needs a matching call with
// false, because the override cursors stack.
void MainView::setListEnabledWaiting(bool waiting)
{
    m_list->setEnabled(!waiting);
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// The order matters: the old list's place is saved before fillModel replaces its rows, the search
// filter is applied to the fresh rows, the widths follow the new columns, and the saved place is
// restored only when no filter is active.
void MainView::FillList()
{
    // The place of the folder the list held; a filtered list keeps the place from before the search.
    if (m_listFolder != 0 && !m_filtered) m_places.insert(m_listFolder, currentPlace());
    setListEnabledWaiting(true);
    m_renderTimer.stop();
    fillModel();
    m_listFolder = m_folder;
    m_shown = -1;
    m_browser->clear();
    m_source = {};
    m_filtered = false;
    // An active search filters the new folder at once. The conversation views have no list to
    // filter.
    const bool search = SearchBarShown() && !m_searchField->text().isEmpty() && !m_conversationView;
    if (search) filterList();
    else m_searchCount->clear();
    setListEnabledWaiting(false);
    RestoreColumnWidths();
    // A folder never shown before has no saved place; restorePlace then selects its newest
    // message.
    if (!search) restorePlace(m_places.value(m_folder));
    if (SearchBarShown()) m_sourceTimer.start();
    Q_EMIT countChanged(m_model->MessageCount());
}

void MainView::fillModel()
{
    // Conversations is grouped by correspondent unless a conversation view replaces the list.
    const bool grouped = m_folder == folder::Conversations && !m_conversationView;
    std::vector<MessageRecord> records =
        store().ListOf(m_folder).Records(isUserFolder(m_folder) ? m_folder : 0);
    m_model->SetMessages(std::move(records), m_folder == folder::Conversations,
                         currentSettings().AddMessageSize, grouped);
    m_list->setRootIsDecorated(grouped);
    if (grouped) {
        spanGroups();
        RestoreExpanded();
    }
    // The user's last sort is reapplied only if that column exists in the new folder's columns.
    if (m_sortColumn >= 0 && m_sortColumn < m_model->columnCount()) {
        m_model->sort(m_sortColumn, m_sortOrder);
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    }
}

// Each group row spans all columns, so the correspondent's label is not cut to the first column's
// width.
void MainView::spanGroups()
{
    for (int g = 0; g < m_model->GroupCount(); ++g)
        m_list->setFirstColumnSpanned(g, {}, true);
}

// The place is the first selected message and the record in the top visible row, found at viewport
// point (1, 1). Either is -1 when no record is there.
MainView::ListPlace MainView::currentPlace() const
{
    ListPlace place;
    const QList<std::int32_t> selected = SelectedLocalIds();
    if (!selected.isEmpty()) place.selected = selected.front();
    if (const MessageRecord* top = m_model->RecordAt(m_list->indexAt(QPoint(1, 1)))) place.top = top->LocalId;
    return place;
}

// Picks the record with the latest valid date; on a tie the first one found wins. If no record has
// a valid date it takes the first record, and an empty list gives an invalid index.
QModelIndex MainView::newestIndex() const
{
    const std::vector<MessageRecord> records = m_model->Records();
    const MessageRecord* newest = nullptr;
    for (const MessageRecord& r : records)
        if (r.DateTime.IsValid() && (!newest || ChronologicalValue(r.DateTime) > ChronologicalValue(newest->DateTime)))
            newest = &r;
    if (!newest && !records.empty()) newest = &records.front();
    return newest ? m_model->IndexOfLocalId(newest->LocalId) : QModelIndex();
}

void MainView::restorePlace(const ListPlace& place)
{
    // A saved selection that is no longer in the list counts as none.
    QModelIndex selected = place.selected != -1 ? m_model->IndexOfLocalId(place.selected) : QModelIndex();
    // Correspondents' groups start collapsed: only a row the user chose opens one.
    if (!selected.isValid() && !m_model->IsGrouped()) selected = newestIndex();
    if (!selected.isValid()) return;
    // A message inside a collapsed group is shown by expanding its group first.
    if (selected.parent().isValid()) m_list->expand(selected.parent());
    m_list->selectionModel()->setCurrentIndex(selected,
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The list scrolls back to the same top row when it still exists; otherwise it only scrolls
    // far enough to show the selection.
    const QModelIndex top = place.top != -1 ? m_model->IndexOfLocalId(place.top) : QModelIndex();
    if (top.isValid())
        m_list->scrollTo(top, QAbstractItemView::PositionAtTop);
    else
        m_list->scrollTo(selected);
}

void MainView::markShownRead()
{
    // Acts only on the message rendered from this folder; m_shown is -1 for none or for a match
    // from another folder.
    if (m_shown == -1) return;
    const std::int32_t id = m_shown;
    MessageList& list = store().ListOf(m_folder);
    MessageRecord r;
    if (!list.FindById(id, &r)) return;
    const QModelIndex row = m_model->IndexOfLocalId(id);
    const MessageRecord* shown = m_model->RecordAt(row);
    // The unread state is read from the model row before SetFlags changes the store. The journal
    // hooks then run only when the row really showed as unread, so marking a message again records
    // nothing twice.
    const bool showedUnread = shown && ShowsUnread(shown->Flags);
    list.SetFlags(id, flags::Read);
    if (showedUnread) {
        int folderId = m_folder;
        MessageRecord behind = r;
        // A Conversations entry stands for a message of another folder; the journal gets that
        // message's entry id and folder.
        if (m_folder == folder::Conversations) MessageBehindEntry(r, &folderId, &behind);
        if (journalSeam().RecordReadState) journalSeam().RecordReadState(behind.EntryId, folderId, 1);
        if (journalSeam().AddSeen) journalSeam().AddSeen(behind.EntryId, folderId, 1);
    }
    RefreshRecord(id);
    // Reading a message of Inbox or Conversations clears the new-message state.
    if (m_folder == folder::Inbox || m_folder == folder::Conversations) linkState().newMessageArrived = false;
}

// Called with false by the render timer. A rerender leaves the read state of the message shown
// before unchanged.
void MainView::ShowSelectedMessage(bool rerenderOnly)
{
    if (!rerenderOnly) markShownRead();
    const QList<std::int32_t> selected = SelectedLocalIds();
    // A match of another folder is shown too, but stays as it is: its own folder marks it read.
    QModelIndex at = selected.isEmpty() ? QModelIndex() : m_model->IndexOfLocalId(selected.front());
    // SelectedLocalIds leaves out the matches of other folders, so in a search of every folder the
    // first selected row is taken directly.
    if (!at.isValid() && m_model->HasFolderColumn()) {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
        if (!rows.isEmpty()) at = rows.front();
    }
    const MessageRecord* r = m_model->RecordAt(at);
    if (!r) {
        m_browser->clear();
        m_shown = -1;
        return;
    }
    // FolderOf gives -1 for rows of the shown folder itself.
    const int rowFolder = m_model->FolderOf(at) == -1 ? m_folder : m_model->FolderOf(at);
    const QString page = messageRenderer() ? messageRenderer()(*r, WrittenHere(*r, rowFolder)) : QString();
    if (page.isEmpty()) return; // a message that cannot be rendered leaves the previous page
    m_browser->setHtml(page);
    // Only a message of this folder is remembered in m_shown, so markShownRead never marks a match
    // of another folder.
    m_shown = rowFolder == m_folder ? r->LocalId : -1;
    Q_EMIT messageRendered(r->LocalId);
}

QList<std::int32_t> MainView::SelectedLocalIds() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    // Rows are ordered by their top-level row and then by their own row, so the ids follow the
    // list's order, group by group.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        const int pa = a.parent().isValid() ? a.parent().row() : a.row();
        const int pb = b.parent().isValid() ? b.parent().row() : b.row();
        return pa != pb ? pa < pb : a.row() < b.row();
    });
    // Of a search of every folder only the rows of the folder shown: the commands act on its list.
    QList<std::int32_t> ids;
    for (const QModelIndex& i : rows)
        if (const MessageRecord* r = m_model->RecordAt(i)) {
            const int rowFolder = m_model->FolderOf(i);
            if (rowFolder == -1 || rowFolder == m_folder) ids.push_back(r->LocalId);
        }
    return ids;
}

int MainView::SelectedCount() const
{
    return int(SelectedLocalIds().size());
}

// A right-clicked row comes before the selection; onSelectionChanged resets it when the user
// clicks into the list again.
std::int32_t MainView::TargetLocalId() const
{
    if (m_context != -1) return m_context;
    const QList<std::int32_t> ids = SelectedLocalIds();
    return ids.isEmpty() ? -1 : ids.front();
}

// Looks the target up in the store's list of the shown folder. It is false when there is no target
// or the store no longer has it.
bool MainView::TargetMessage(MessageRecord* out) const
{
    const std::int32_t id = TargetLocalId();
    return id != -1 && store().ListOf(m_folder).FindById(id, out);
}

// With add set, the row joins the selection; otherwise it replaces the selection. A message in a
// collapsed group has its group expanded first.
bool MainView::SelectLocalId(std::int32_t localId, bool add)
{
    const QModelIndex at = m_model->IndexOfLocalId(localId);
    if (!at.isValid()) return false;
    if (at.parent().isValid()) m_list->expand(at.parent());
    auto flagsSel =
        QItemSelectionModel::Rows | (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    m_list->selectionModel()->setCurrentIndex(at, flagsSel);
    m_list->scrollTo(at);
    return true;
}

void MainView::SelectAll()
{
    // Select-all is refused in Conversations.
    if (m_folder == folder::Conversations) return;
    m_list->selectAll();
}

bool MainView::RemoveRow(std::int32_t localId)
{
    const QModelIndex at = m_model->IndexOfLocalId(localId);
    if (!at.isValid()) return false;
    // The row, its parent and its selection are read before Remove, because the index becomes
    // invalid afterwards.
    const bool wasSelected = m_list->selectionModel()->isSelected(at);
    const int row = at.row();
    const QModelIndex parent = at.parent();
    if (m_shown == localId) m_shown = -1;
    const bool ok = m_model->Remove(localId);
    // When the removed row was selected and nothing else stays selected, the row that took its
    // place is selected. After removing the last row (row 4 of 5), min(4, 3) selects the new last
    // row. Grouped lists are left unselected.
    if (ok && wasSelected && !m_model->IsGrouped()) {
        const int rows = m_model->rowCount(parent);
        if (rows > 0 && SelectedLocalIds().isEmpty())
            m_list->selectionModel()->setCurrentIndex(m_model->index(std::min(row, rows - 1), 0, parent),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }
    Q_EMIT countChanged(m_model->MessageCount());
    return ok;
}

void MainView::RefreshRecord(std::int32_t localId)
{
    MessageRecord r;
    // A record of a user folder that the store now files under another folder counts as gone, and
    // its row is removed.
    const bool present =
        store().ListOf(m_folder).FindById(localId, &r) && (!isUserFolder(m_folder) || r.FolderId == m_folder);
    if (!present) {
        RemoveRow(localId);
        return;
    }
    const bool isNew = !m_model->IndexOfLocalId(localId).isValid();
    m_model->Upsert(r, m_folder);
    // A new row can open a new group, so the spans of every group are set again.
    if (isNew) {
        if (m_model->IsGrouped())
            for (int g = 0; g < m_model->GroupCount(); ++g)
                m_list->setFirstColumnSpanned(g, {}, true);
        Q_EMIT countChanged(m_model->MessageCount());
    }
}

void MainView::onSelectionChanged()
{
    // A right-click or keyboard change keeps m_context; only a selection made with the mouse
    // button down drops it.
    if (m_mouseDown) m_context = -1;
    m_renderTimer.start();
    Q_EMIT selectionChanged();
}

void MainView::ToggleSearchBar()
{
    // Hiding the bar clears an active filter, which refills the folder, and drops the prepared
    // copies of the records.
    if (m_searchBar->isVisible()) {
        m_searchBar->hide();
        if (m_filtered) ClearSearch();
        m_sourceTimer.stop();
        m_source = {}; // the copies go with the bar
        return;
    }
    m_searchBar->show();
    m_searchField->setFocus();
    m_sourceTimer.start();
}

// Made while the user has not typed yet: the keystrokes then only filter.
void MainView::prepareSearchSource()
{
    // Does nothing when the bar is hidden, a conversation view is shown, or the copies are already
    // made.
    if (!SearchBarShown() || m_conversationView || m_source.valid) return;
    buildSearchSource();
}

bool MainView::SearchBarShown() const
{
    return !m_searchBar->isHidden();
}

void MainView::buildSearchSource()
{
    m_source = {};
    m_source.valid = true;
    m_source.allFolders = m_searchAll->isChecked();
    // An unfiltered list of one folder already holds that whole folder in order. A filtered list
    // holds only matches, so the records are read again from the store.
    if (!m_source.allFolders && !m_filtered) {
        m_source.records = m_model->Records(); // the whole folder, in the list's order
    } else {
        std::vector<MessageRecord> records;
        std::vector<int> folders;
        const auto add = [&](int folderId) {
            std::vector<MessageRecord> more =
                store().ListOf(folderId).Records(isUserFolder(folderId) ? folderId : 0);
            // One folder id is added per record, so folders[i] stays the folder of records[i].
            folders.insert(folders.end(), more.size(), folderId);
            records.insert(records.end(), std::make_move_iterator(more.begin()),
                           std::make_move_iterator(more.end()));
        };
        if (m_source.allFolders) {
            // Every folder but Conversations, whose entries are the inbox's and the sent messages again.
            for (const FolderRecord& f : store().folders.Records())
                if (f.FolderId != folder::Conversations && f.FolderId != folder::Outbox) add(f.FolderId);
        } else {
            add(m_folder);
        }
        // In the list's order: sorted as the folder is.
        MessageModel order;
        // A throwaway model sorts the records, with their folders, by the list's current sort, so
        // matches come out in the order the list would show them.
        order.SetMessages(std::move(records), false, false, false, std::move(folders));
        if (m_sortColumn >= 0 && m_sortColumn < order.columnCount()) order.sort(m_sortColumn, m_sortOrder);
        m_source.records = order.Records();
        if (m_source.allFolders) m_source.folders = order.RecordFolders();
    }
    // Text, name and number, case-folded once: each keystroke then only searches plain text.
    QHash<QString, QString> names;
    m_source.folded.reserve(m_source.records.size());
    for (const MessageRecord& r : m_source.records) {
        auto name = names.constFind(r.Number);
        if (name == names.constEnd()) name = names.insert(r.Number, SenderName(r));
        QString hay;
        hay.reserve(r.Text.size() + name->size() + r.Number.size() + 2);
        hay += r.Text;
        hay += u'\n';
        hay += *name;
        // The stored name is added only when it differs from the looked-up name; both can then be
        // matched.
        if (*name != r.Name) {
            hay += u'\n';
            hay += r.Name;
        }
        // Line breaks keep the fields apart, so a search without a line break never matches across
        // two fields.
        hay += u'\n';
        hay += r.Number;
        m_source.folded.push_back(caseFolded(std::move(hay)));
    }
}

void MainView::filterList()
{
    // The copies are rebuilt when none exist or the every-folder checkbox changed since they were
    // made.
    if (!m_source.valid || m_source.allFolders != m_searchAll->isChecked()) buildSearchSource();
    const QString needle = caseFolded(m_searchField->text());
    std::vector<int> hits;
    const auto test = [&](int i) {
        if (QStringView(m_source.folded[std::size_t(i)]).contains(needle)) hits.push_back(i);
    };
    // A longer text can only match where the shorter one did.
    if (!m_source.lastNeedle.isEmpty() && needle.contains(m_source.lastNeedle)) {
        hits.reserve(m_source.lastHits.size());
        for (int i : m_source.lastHits)
            test(i);
    } else {
        for (int i = 0; i < int(m_source.records.size()); ++i)
            test(i);
    }
    std::vector<MessageRecord> rows;
    rows.reserve(hits.size());
    std::vector<int> folders;
    if (m_source.allFolders) folders.reserve(hits.size());
    // The hits keep their order in the copy, which is the list's sort order.
    for (int i : hits) {
        rows.push_back(m_source.records[std::size_t(i)]);
        if (m_source.allFolders) folders.push_back(m_source.folders[std::size_t(i)]);
    }
    m_source.lastNeedle = needle;
    m_source.lastHits = std::move(hits);

    // A search of every folder shows flat rows; only Conversations on its own, without a
    // conversation view, keeps groups.
    const bool conversations = m_folder == folder::Conversations && !m_source.allFolders;
    const bool grouped = conversations && !m_conversationView;
    m_model->SetMessages(std::move(rows), conversations, currentSettings().AddMessageSize, grouped,
                         std::move(folders));
    // The model gets the sort state without sorting, since the rows already come in that order.
    m_model->SetSortState(m_sortColumn, m_sortOrder);
    m_list->setRootIsDecorated(grouped);
    if (grouped) {
        spanGroups();
        m_list->expandAll(); // the matches are the rows, not their correspondents
    }
    m_filtered = true;
    const QLocale locale = countLocale();
    // The count shows the matches and the number of records searched, both grouped with
    // countLocale's digit grouping.
    m_searchCount->setText(FormatText2(kViewAndCallTexts + 1, locale.toString(m_model->MessageCount()),
                                       locale.toString(qlonglong(m_source.records.size()))));
}

void MainView::ApplySearch()
{
    if (m_conversationView) return; // the conversation views have no list: Enter searches the Inbox
    if (m_searchField->text().isEmpty()) {
        // Refilling restores the place saved when the filter began.
        if (m_filtered) FillList(); // the whole folder again, at the place from before the search
        m_searchCount->clear();
        return;
    }
    // The place is saved only when the first filter starts; later keystrokes must not overwrite it
    // with the filtered list's place.
    if (!m_filtered) {
        m_places.insert(m_folder, currentPlace());
        // The search leaves the message shown so far, as moving to another row does.
        markShownRead();
        m_shown = -1;
        m_browser->clear();
    }
    m_renderTimer.stop();
    filterList();
    RestoreColumnWidths();
    Q_EMIT countChanged(m_model->MessageCount());
}

void MainView::ClearSearch()
{
    // The match the user chose is where the folder opens.
    const QList<std::int32_t> chosen = SelectedLocalIds();
    // The place has no top row, so restorePlace scrolls just far enough to show the match.
    if (m_filtered && !chosen.isEmpty()) m_places.insert(m_folder, ListPlace{chosen.front(), -1});
    m_searchField->clear(); // shows the whole folder through ApplySearch
}

void MainView::openMatchInItsFolder(const QModelIndex& index)
{
    const MessageRecord* r = m_model->RecordAt(index);
    const int folderId = m_model->FolderOf(index);
    if (!r || folderId == -1) return;
    const std::int32_t id = r->LocalId;
    // The message is saved as the place of its folder, so FillList or ShowFolder opens it there.
    m_places.insert(folderId, ListPlace{id, -1});
    m_filtered = false; // the folder shown so far keeps the place it had before the search
    // With m_listFolder set to 0, FillList does not save the filtered list as a place.
    m_listFolder = 0;
    {
        // The signal is blocked, so clearing the text does not run ApplySearch and refill the
        // current folder before the switch.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    m_searchCount->clear();
    if (folderId == m_folder)
        FillList();
    else
        ShowFolder(folderId, true);
    SelectLocalId(id);
    SetListFocus();
}

// Enter or the button jumps to the first match. It returns false, with a beep when the search ran,
// if the text is empty or nothing matches.
bool MainView::Search()
{
    if (m_searchField->text().isEmpty()) return false;
    // The conversation views have no list, so the search runs in the Inbox.
    if (m_conversationView) ShowFolder(folder::Inbox, true);
    if (!m_filtered) ApplySearch();
    if (m_model->MessageCount() == 0) {
        QApplication::beep();
        return false;
    }
    QModelIndex first = m_model->index(0, 0);
    // In a grouped list the first match is the first child of the first group.
    if (m_model->IsGrouped()) first = m_model->index(0, 0, first);
    m_list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(first);
    SetListFocus();
    return true;
}

// Moves the messages from the shown folder and removes each row. It returns the number moved,
// skipping any the store refuses. Conversations refuses every drop with a beep.
int MainView::MoveMessages(const QList<std::int32_t>& localIds, int targetFolder)
{
    if (targetFolder == folder::Conversations) {
        QApplication::beep();
        return 0;
    }
    int moved = 0;
    // The ids are handled from last to first.
    for (auto it = localIds.crbegin(); it != localIds.crend(); ++it) {
        if (MoveMessage(m_folder, *it, targetFolder) < 0) continue;
        ++moved;
        RemoveRow(*it);
    }
    return moved;
}

void MainView::onDropped(int folderId, const QList<std::int32_t>& localIds)
{
    MoveMessages(localIds, folderId);
}

void MainView::onRenamed(int folderId, const QString& name)
{
    // The tree item is reset from the store after the attempt. When the rename failed, the item
    // shows the old name again.
    if (!RenameFolder(folderId, name)) QApplication::beep();
    FolderRecord f;
    if (QTreeWidgetItem* item = m_tree->ItemOf(folderId); item && store().folders.FindById(folderId, &f)) {
        // Signals are blocked so the text change is not reported as a new rename.
        QSignalBlocker block(m_tree);
        item->setText(0, f.Name);
    }
}

void MainView::SaveExpanded()
{
    if (!m_model->IsGrouped()) return;
    QByteArray out;
    for (int g = 0; g < m_model->GroupCount(); ++g)
        if (m_list->isExpanded(m_model->GroupIndex(g))) out += m_model->GroupKey(g).toLocal8Bit() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the old one only on commit. If the file
    // cannot be opened, the old file stays.
    QSaveFile file(expandedPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(out);
        file.commit();
    }
}

void MainView::RestoreExpanded()
{
    QFile file(expandedPath());
    if (!file.open(QIODevice::ReadOnly)) return; // no file: every group stays collapsed
    QSet<QString> keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Trimming drops the '\r' that SaveExpanded puts before each '\n'.
        const QString key = QString::fromLocal8Bit(line).trimmed();
        if (!key.isEmpty()) keys.insert(key);
    }
    for (int g = 0; g < m_model->GroupCount(); ++g)
        if (keys.contains(m_model->GroupKey(g))) m_list->expand(m_model->GroupIndex(g));
}

void MainView::applyListStyle()
{
    const int style = currentSettings().ListStyle;
    // Styles 1 and 2 of Conversations ask for a conversation view, but only when a factory is set.
    const bool wantView = m_folder == folder::Conversations && (style == 1 || style == 2) &&
                          conversationViewFactory() != nullptr;
    if (wantView && !m_conversationView) {
        m_conversationView = conversationViewFactory()(m_right);
        // A factory that returns null leaves the list in place.
        if (m_conversationView) {
            m_right->layout()->addWidget(m_conversationView);
            m_vsplit->hide();
        }
    } else if (!wantView && m_conversationView) {
        // deleteLater is used, since this can run from the view's own signals.
        m_conversationView->deleteLater();
        m_conversationView = nullptr;
        m_vsplit->show();
    }
}

// The shares are read again only when the column count changes. A search of every folder adds a
// Folder column, which takes 12% while the others shrink: with width 1000 and {0.2, 0.15, 0.15,
// 0.5}, the sections are 176, 132, 132, 440 and 120.
void MainView::RestoreColumnWidths()
{
    const bool folderColumn = m_model->HasFolderColumn();
    const int columns = m_model->columnCount() - (folderColumn ? 1 : 0);
    if (int(m_fractions.size()) != columns) m_fractions = storedFractions(columns);
    std::vector<double> fractions = m_fractions;
    if (folderColumn) { // the Folder column of a search of every folder takes its share from the others
        for (double& f : fractions)
            f *= 1.0 - kFolderFraction;
        fractions.push_back(kFolderFraction);
    }
    const int width = m_list->viewport()->width();
    // Before the list has a width, nothing is resized; the viewport's resize runs this again.
    if (width <= 0) return;
    m_applyingWidths = true;
    for (int i = 0; i < int(fractions.size()); ++i)
        m_list->header()->resizeSection(i, int(fractions[std::size_t(i)] * width)); // never wider than the list
    // The Date column holds a whole date and time (bold while unread): never cut, the room taken
    // from the text column after it.
    if (columns >= 4) {
        QFont bold = m_list->font();
        bold.setBold(true);
        const int dateWidth = QFontMetrics(bold).horizontalAdvance(u"28 Sep 2026 22:22:22"_s) + 16;
        QHeaderView* header = m_list->header();
        const int missing = dateWidth - header->sectionSize(2);
        if (missing > 0) {
            header->resizeSection(2, dateWidth);
            header->resizeSection(3, std::max(60, header->sectionSize(3) - missing));
        }
    }
    m_applyingWidths = false;
}

void MainView::StoreColumnWidths()
{
    // Widths of a search of every folder are not stored, so the extra column does not change the
    // shares kept for the folders.
    if (m_model->HasFolderColumn()) return; // the stored widths are those of a folder's own columns
    const int columns = m_model->columnCount();
    const int width = m_list->viewport()->width();
    if (width <= 0) return;
    auto profile = openProfile();
    m_fractions.clear();
    for (int i = 0; i < columns; ++i) {
        // Each width is stored as its share of the viewport width, so the widths scale with the
        // window when they are restored.
        const double f = double(m_list->header()->sectionSize(i)) / width;
        m_fractions.push_back(f);
        profile->setValue(u"ListView/Column%1"_s.arg(i), QString::asprintf("%lf", f));
    }
    profile->setValue(u"ListView/Columns"_s, columns);
}

void MainView::storeTreeHeight()
{
    const QList<int> sizes = m_vsplit->sizes();
    // Nothing is saved for an empty or collapsed list part, or when the height is unchanged.
    if (sizes.isEmpty() || sizes[0] <= 0 || settingsRecord().TreeHeight == sizes[0]) return;
    settingsRecord().TreeHeight = sizes[0];
    settingsRecord().Save();
}

void MainView::SetListFocus()
{
    if (m_conversationView)
        m_conversationView->setFocus();
    else
        m_list->setFocus();
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    // The first real height: the list takes the remembered height, the message area the rest
    // (later growth goes to the list).
    if (watched == m_vsplit && event->type() == QEvent::Resize && !m_splitPlaced && m_vsplit->height() > 0) {
        m_splitPlaced = true;
        const int total = m_vsplit->height() - m_vsplit->handleWidth();
        const int list = std::clamp(settingsRecord().TreeHeight, 80, std::max(80, total - 120));
        m_vsplit->setSizes({list, std::max(0, total - list)});
    }
    if (watched == m_searchLabel && event->type() == QEvent::MouseButtonRelease) {
        // Clicking the label toggles the every-folder checkbox, and the click is consumed.
        m_searchAll->toggle();
        return true;
    }
    // Escape with an empty field is not consumed and passes on.
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_searchField->text().isEmpty()) {
        ClearSearch();
        return true;
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_mouseDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_mouseDown = false;
        else if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, &MainView::RestoreColumnWidths, Qt::QueuedConnection);
    }
    if (watched == m_list->header()->viewport() && event->type() == QEvent::MouseButtonRelease &&
        m_widthsDragged) {
        m_widthsDragged = false;
        StoreColumnWidths();
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return true;
        }
        // Delete with any modifier is left to the list. In Conversations it is consumed without a
        // request.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (m_folder != folder::Conversations) Q_EMIT deleteRequested();
            return true;
        }
        if (key->key() == Qt::Key_F4) {
            if (m_folder == folder::Conversations) Q_EMIT conversationRequested();
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_filtered) {
            ClearSearch();
            return true;
        }
        // Enter on a match of another folder opens it there; on the shown folder's rows it passes
        // on.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_model->HasFolderColumn()) {
            const QModelIndex current = m_list->currentIndex();
            const int rowFolder = m_model->FolderOf(current);
            if (rowFolder != -1 && rowFolder != m_folder) {
                openMatchInItsFolder(current);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// wParam carries a folder id and lParam a message id or a new folder id. Every notice returns 0.
std::intptr_t MainView::HandleNotice(Notice& notice)
{
    const int folderArg = int(notice.wParam);
    const auto id = std::int32_t(notice.lParam);
    switch (notice.message) {
    case UM_LIST_CHANGED:
        // The list style changed. The list is refilled when the grouping no longer matches the
        // layout: it was grouped and a conversation view now replaces it, or it was not grouped
        // and the view is gone.
        if (folderArg == -6) {
            const bool wasGrouped = m_model->IsGrouped();
            applyListStyle();
            if (m_folder == folder::Conversations && wasGrouped == bool(m_conversationView)) FillList();
            return 0;
        }
        if (id != 0) {
            // A message change refreshes the row when it concerns this folder or names none (0),
            // and only while the shown folder's list still has the message.
            if (folderArg == m_folder || folderArg == 0) {
                MessageRecord r;
                if (store().ListOf(m_folder).FindById(id, &r)) RefreshRecord(id);
            }
            return 0;
        }
        // Without a message id the whole list is refilled. Conversations also refills after Inbox
        // or Sent change while the sync state is not -1.
        if (folderArg == m_folder ||
            (m_folder == folder::Conversations && (folderArg == folder::Inbox || folderArg == folder::Sent) &&
             linkState().syncState != -1))
            FillList();
        return 0;
    case UM_RECORD_CHANGED:
        if (folderArg == m_folder) RefreshRecord(id);
        return 0;
    case UM_REBUILD_VIEWS:
        // A nonzero wParam rebuilds the tree and list; if the shown folder no longer exists, Inbox
        // takes its place.
        if (notice.wParam != 0) {
            BuildTree();
            FolderRecord f;
            if (!store().folders.FindById(m_folder, &f))
                m_folder = folder::Inbox, m_tree->SelectFolder(folder::Inbox);
            FillList();
        } else if (m_conversationView) {
            FillList(); // the correspondents take the contacts' names as they are filled
        } else {
            m_list->viewport()->update(); // the names are looked up as the rows are drawn
        }
        return 0;
    case UM_REBUILD_TREE:
        BuildTree();
        return 0;
    case UM_FOLDER_ID_CHANGED:
        // The tree gets the new id. The settings keep the new id only when the shown folder is the
        // one that changed.
        m_tree->SetFolderId(folderArg, int(notice.lParam));
        if (m_folder == folderArg) {
            m_folder = int(notice.lParam);
            settingsRecord().Folder = m_folder;
        }
        return 0;
    case UM_RELOAD_FOLDER:
        if (folderArg == m_folder) {
            // The expanded groups are saved first, so the refill opens them again.
            if (m_model->IsGrouped()) SaveExpanded();
            FillList();
        }
        return 0;
    case UM_FOCUS_LIST:
        SetListFocus();
        return 0;
    default:
        return 0;
    }
}

} // namespace tv
