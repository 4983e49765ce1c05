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

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kRenderDelayMs = 300;
constexpr int kSearchBarHeight = 84;

std::vector<double> defaultFractions(int columns)
{
    if (columns == 5) return {0.2, 0.15, 0.15, 0.4, 0.1};
    return {0.2, 0.15, 0.15, 0.5};
}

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

QString expandedPath()
{
    return paths().dataFolder + u"/expanded.dat"_s;
}

bool isUserFolder(int folderId)
{
    return folderId < 1 || folderId > 6;
}

} // namespace

std::function<QWidget*(QWidget*)>& MainView::conversationViewFactory()
{
    static std::function<QWidget*(QWidget*)> factory;
    return factory;
}

std::function<void(QWidget*)>& MainView::conversationInfoBox()
{
    static std::function<void(QWidget*)> box = [](QWidget* parent) {
        auto* dialog = new CConvInfoDlg(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->Open();
    };
    return box;
}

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
    grid->addWidget(m_searchLabel, 0, 0);
    grid->addWidget(m_searchField, 0, 1);
    grid->addWidget(m_searchButton, 0, 2);
    grid->addWidget(m_searchAll, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    m_searchLabel->installEventFilter(this);
    m_searchBar->hide();
    right->addWidget(m_searchBar);
    connect(m_searchButton, &QPushButton::clicked, this, &MainView::Search);
    connect(m_searchField, &QLineEdit::returnPressed, this, &MainView::Search);

    m_vsplit = new QSplitter(Qt::Vertical, m_right);
    m_vsplit->setObjectName(u"listSplitter"_s);
    right->addWidget(m_vsplit, 1);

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

    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(kRenderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] { ShowSelectedMessage(false); });

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainView::onSelectionChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool again = m_model->SortColumn() == column;
        const Qt::SortOrder order =
            again && m_model->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_model->sort(column, order);
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(column, order);
        m_sortColumn = column;
        m_sortOrder = order;
    });
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applyingWidths) m_widthsDragged = true;
    });
    connect(m_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = m_list->indexAt(pos);
        const MessageRecord* r = m_model->RecordAt(at);
        if (!r) return;
        m_context = r->LocalId;
        Q_EMIT listMenuRequested(r->LocalId, ShowsUnread(r->Flags), m_list->viewport()->mapToGlobal(pos));
    });
    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_folder == folder::Drafts && m_model->RecordAt(index)) Q_EMIT sendAgainRequested();
    });
    connect(m_tree, &FolderTree::folderChosen, this, [this](int id) { ShowFolder(id, false); });
    connect(m_tree, &FolderTree::messagesDropped, this, &MainView::onDropped);
    connect(m_tree, &FolderTree::renamed, this, &MainView::onRenamed);
    connect(m_tree, &FolderTree::folderMenuRequested, this, &MainView::folderMenuRequested);
    connect(m_vsplit, &QSplitter::splitterMoved, this, [this] { m_treeHeightTimer.start(); });
    m_treeHeightTimer.setSingleShot(true);
    m_treeHeightTimer.setInterval(500);
    connect(&m_treeHeightTimer, &QTimer::timeout, this, &MainView::storeTreeHeight);

    const int listHeight = std::max(80, settingsRecord().TreeHeight);
    m_vsplit->setSizes({listHeight, std::max(120, 600 - listHeight)});
    m_vsplit->installEventFilter(this);
}

MainView::~MainView()
{
    if (m_folder == folder::Conversations && m_model->IsGrouped()) SaveExpanded();
}

void MainView::Initialise()
{
    BuildTree();
    const int stored = settingsRecord().Folder;
    FolderRecord f;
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
    if (folderId == 0) return;
    if (m_folder == folder::Conversations && folderId != folder::Conversations && m_model->IsGrouped())
        SaveExpanded();
    const bool changed = folderId != m_folder;
    if (settingsRecord().Folder != folderId) {
        settingsRecord().Folder = folderId;
        settingsRecord().Save();
    }
    markShownRead();
    if (selectInTree) m_tree->SelectFolder(folderId);
    m_folder = folderId;
    if (changed) {
        FillList();
        if (folderId == folder::Conversations && currentSettings().ListStyle == 0 &&
            !currentSettings().Warning1 && conversationInfoBox())
            conversationInfoBox()(this);
    }
    applyListStyle();
    Q_EMIT folderShown(folderId);
}

void MainView::setListEnabledWaiting(bool waiting)
{
    m_list->setEnabled(!waiting);
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainView::FillList()
{
    setListEnabledWaiting(true);
    m_renderTimer.stop();
    const bool grouped = m_folder == folder::Conversations && !m_conversationView;
    std::vector<MessageRecord> records =
        store().ListOf(m_folder).Records(isUserFolder(m_folder) ? m_folder : 0);
    m_model->SetMessages(std::move(records), m_folder == folder::Conversations,
                         currentSettings().AddMessageSize, grouped);
    m_list->setRootIsDecorated(grouped);
    if (grouped) {
        for (int g = 0; g < m_model->GroupCount(); ++g)
            m_list->setFirstColumnSpanned(g, {}, true);
        RestoreExpanded();
    }
    if (m_sortColumn >= 0 && m_sortColumn < m_model->columnCount()) m_model->sort(m_sortColumn, m_sortOrder);
    m_shown = -1;
    m_browser->clear();
    setListEnabledWaiting(false);
    RestoreColumnWidths();
    Q_EMIT countChanged(m_model->MessageCount());
}

void MainView::markShownRead()
{
    if (m_shown == -1) return;
    const std::int32_t id = m_shown;
    MessageList& list = store().ListOf(m_folder);
    MessageRecord r;
    if (!list.FindById(id, &r)) return;
    const QModelIndex row = m_model->IndexOfLocalId(id);
    const MessageRecord* shown = m_model->RecordAt(row);
    const bool showedUnread = shown && ShowsUnread(shown->Flags);
    list.SetFlags(id, flags::Read);
    if (showedUnread) {
        int folderId = m_folder;
        MessageRecord behind = r;
        if (m_folder == folder::Conversations) MessageBehindEntry(r, &folderId, &behind);
        if (journalSeam().RecordReadState) journalSeam().RecordReadState(behind.EntryId, folderId, 1);
        if (journalSeam().AddSeen) journalSeam().AddSeen(behind.EntryId, folderId, 1);
    }
    RefreshRecord(id);
    if (m_folder == folder::Inbox || m_folder == folder::Conversations) linkState().newMessageArrived = false;
}

void MainView::ShowSelectedMessage(bool rerenderOnly)
{
    if (!rerenderOnly) markShownRead();
    const QList<std::int32_t> selected = SelectedLocalIds();
    if (selected.isEmpty()) {
        m_browser->clear();
        m_shown = -1;
        return;
    }
    const MessageRecord* r = m_model->RecordAt(m_model->IndexOfLocalId(selected.front()));
    if (!r) return;
    const QString page = messageRenderer() ? messageRenderer()(*r, WrittenHere(*r, m_folder)) : QString();
    if (page.isEmpty()) return; // a message that cannot be rendered leaves the previous page
    m_browser->setHtml(page);
    m_shown = r->LocalId;
    Q_EMIT messageRendered(r->LocalId);
}

QList<std::int32_t> MainView::SelectedLocalIds() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        const int pa = a.parent().isValid() ? a.parent().row() : a.row();
        const int pb = b.parent().isValid() ? b.parent().row() : b.row();
        return pa != pb ? pa < pb : a.row() < b.row();
    });
    QList<std::int32_t> ids;
    for (const QModelIndex& i : rows)
        if (const MessageRecord* r = m_model->RecordAt(i)) ids.push_back(r->LocalId);
    return ids;
}

int MainView::SelectedCount() const
{
    return int(SelectedLocalIds().size());
}

std::int32_t MainView::TargetLocalId() const
{
    if (m_context != -1) return m_context;
    const QList<std::int32_t> ids = SelectedLocalIds();
    return ids.isEmpty() ? -1 : ids.front();
}

bool MainView::TargetMessage(MessageRecord* out) const
{
    const std::int32_t id = TargetLocalId();
    return id != -1 && store().ListOf(m_folder).FindById(id, out);
}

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
    if (m_folder == folder::Conversations) return;
    m_list->selectAll();
}

bool MainView::RemoveRow(std::int32_t localId)
{
    const QModelIndex at = m_model->IndexOfLocalId(localId);
    if (!at.isValid()) return false;
    const bool wasSelected = m_list->selectionModel()->isSelected(at);
    const int row = at.row();
    const QModelIndex parent = at.parent();
    if (m_shown == localId) m_shown = -1;
    const bool ok = m_model->Remove(localId);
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
    const bool present =
        store().ListOf(m_folder).FindById(localId, &r) && (!isUserFolder(m_folder) || r.FolderId == m_folder);
    if (!present) {
        RemoveRow(localId);
        return;
    }
    const bool isNew = !m_model->IndexOfLocalId(localId).isValid();
    m_model->Upsert(r);
    if (isNew) {
        if (m_model->IsGrouped())
            for (int g = 0; g < m_model->GroupCount(); ++g)
                m_list->setFirstColumnSpanned(g, {}, true);
        Q_EMIT countChanged(m_model->MessageCount());
    }
}

void MainView::onSelectionChanged()
{
    if (m_mouseDown) m_context = -1;
    m_renderTimer.start();
    Q_EMIT selectionChanged();
}

void MainView::ToggleSearchBar()
{
    if (m_searchBar->isVisible()) {
        m_searchBar->hide();
        return;
    }
    m_searchBar->show();
    m_searchField->setFocus();
}

bool MainView::SearchBarShown() const
{
    return !m_searchBar->isHidden();
}

bool MainView::searchIn(int folderId, const QString& upperText, int startRow)
{
    const std::vector<MessageRecord> records =
        folderId == m_folder ? m_model->Records()
                             : store().ListOf(folderId).Records(isUserFolder(folderId) ? folderId : 0);
    for (int i = std::max(0, startRow); i < int(records.size()); ++i) {
        if (!records[std::size_t(i)].Text.toUpper().contains(upperText)) continue;
        const std::int32_t id = records[std::size_t(i)].LocalId;
        if (folderId != m_folder) ShowFolder(folderId, true);
        SelectLocalId(id);
        SetListFocus();
        return true;
    }
    return false;
}

bool MainView::Search()
{
    const QString text = m_searchField->text().toUpper();
    if (text.isEmpty()) return false;
    if (m_folder == folder::Conversations) ShowFolder(folder::Inbox, true);
    if (SelectedCount() >= 2) m_list->clearSelection();
    // The row after the current one, counted in display order.
    int start = 0;
    const QList<std::int32_t> sel = SelectedLocalIds();
    if (!sel.isEmpty()) {
        const std::vector<MessageRecord> rows = m_model->Records();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[std::size_t(i)].LocalId == sel.front()) {
                start = i + 1;
                break;
            }
    }
    const int here = m_folder;
    if (searchIn(here, text, start)) return true;
    if (m_searchAll->isChecked()) {
        static const int order[] = {folder::Inbox, folder::Deleted, folder::Sent, folder::Drafts};
        int pos = -1;
        for (int i = 0; i < 4; ++i)
            if (order[i] == here) pos = i;
        for (int step = 1; step <= 4; ++step) {
            const int f = order[(pos + step + 4) % 4];
            if (f == here) break;
            if (searchIn(f, text, 0)) return true;
        }
        if (start > 0 && searchIn(here, text, 0)) // wrapped round to the rows before the start
            return true;
    }
    QApplication::beep();
    return false;
}

int MainView::MoveMessages(const QList<std::int32_t>& localIds, int targetFolder)
{
    if (targetFolder == folder::Conversations) {
        QApplication::beep();
        return 0;
    }
    int moved = 0;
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
    if (!RenameFolder(folderId, name)) QApplication::beep();
    FolderRecord f;
    if (QTreeWidgetItem* item = m_tree->ItemOf(folderId); item && store().folders.FindById(folderId, &f)) {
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
        const QString key = QString::fromLocal8Bit(line).trimmed();
        if (!key.isEmpty()) keys.insert(key);
    }
    for (int g = 0; g < m_model->GroupCount(); ++g)
        if (keys.contains(m_model->GroupKey(g))) m_list->expand(m_model->GroupIndex(g));
}

void MainView::applyListStyle()
{
    const int style = currentSettings().ListStyle;
    const bool wantView = m_folder == folder::Conversations && (style == 1 || style == 2) &&
                          conversationViewFactory() != nullptr;
    if (wantView && !m_conversationView) {
        m_conversationView = conversationViewFactory()(m_right);
        if (m_conversationView) {
            m_right->layout()->addWidget(m_conversationView);
            m_vsplit->hide();
        }
    } else if (!wantView && m_conversationView) {
        m_conversationView->deleteLater();
        m_conversationView = nullptr;
        m_vsplit->show();
    }
}

void MainView::RestoreColumnWidths()
{
    const int columns = m_model->columnCount();
    if (int(m_fractions.size()) != columns) m_fractions = storedFractions(columns);
    const int width = m_list->viewport()->width();
    if (width <= 0) return;
    m_applyingWidths = true;
    for (int i = 0; i < columns; ++i)
        m_list->header()->resizeSection(
            i, int(m_fractions[std::size_t(i)] * width)); // never wider than the list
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
    const int columns = m_model->columnCount();
    const int width = m_list->viewport()->width();
    if (width <= 0) return;
    auto profile = openProfile();
    m_fractions.clear();
    for (int i = 0; i < columns; ++i) {
        const double f = double(m_list->header()->sectionSize(i)) / width;
        m_fractions.push_back(f);
        profile->setValue(u"ListView/Column%1"_s.arg(i), QString::asprintf("%lf", f));
    }
    profile->setValue(u"ListView/Columns"_s, columns);
}

void MainView::storeTreeHeight()
{
    const QList<int> sizes = m_vsplit->sizes();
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
        m_searchAll->toggle();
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
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (m_folder != folder::Conversations) Q_EMIT deleteRequested();
            return true;
        }
        if (key->key() == Qt::Key_F4) {
            if (m_folder == folder::Conversations) Q_EMIT conversationRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

std::intptr_t MainView::HandleNotice(Notice& notice)
{
    const int folderArg = int(notice.wParam);
    const auto id = std::int32_t(notice.lParam);
    switch (notice.message) {
    case UM_LIST_CHANGED:
        if (folderArg == -6) {
            const bool wasGrouped = m_model->IsGrouped();
            applyListStyle();
            if (m_folder == folder::Conversations && wasGrouped == bool(m_conversationView)) FillList();
            return 0;
        }
        if (id != 0) {
            if (folderArg == m_folder || folderArg == 0) {
                MessageRecord r;
                if (store().ListOf(m_folder).FindById(id, &r)) RefreshRecord(id);
            }
            return 0;
        }
        if (folderArg == m_folder ||
            (m_folder == folder::Conversations && (folderArg == folder::Inbox || folderArg == folder::Sent) &&
             linkState().syncState != -1))
            FillList();
        return 0;
    case UM_RECORD_CHANGED:
        if (folderArg == m_folder) RefreshRecord(id);
        return 0;
    case UM_REBUILD_VIEWS:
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
        m_tree->SetFolderId(folderArg, int(notice.lParam));
        if (m_folder == folderArg) {
            m_folder = int(notice.lParam);
            settingsRecord().Folder = m_folder;
        }
        return 0;
    case UM_RELOAD_FOLDER:
        if (folderArg == m_folder) {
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
