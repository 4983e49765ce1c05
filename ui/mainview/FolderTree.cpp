/*
 * Shows the folder list of store() as a tree. Each item keeps its folder id under FolderIdRole,
 * and ItemOf and FolderIdOf map between items and ids. Rebuild replaces every item. m_building
 * marks changes the code makes itself, so they do not emit folderChosen and are not taken for
 * renames. Message drags carrying MessageModel's MIME type highlight the folder under the mouse,
 * and a drop emits messagesDropped for the view to carry out. A right click emits
 * folderMenuRequested.
 */
#include "ui/mainview/FolderTree.h"

#include "store/Store.h"
#include "ui/mainview/MessageModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QHash>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// A small drawn folder picture, tinted by the folder's role, with a mark for system folders.
QIcon paintFolderIcon(QColor tint, int mark)
{
    QIcon icon;
    // Each icon is drawn at 1x and 2x with a matching device pixel ratio, so it stays sharp on
    // high-density screens; all coordinates are in the logical 17×17 box.
    for (int scale : {1, 2}) {
        QPixmap pm(17 * scale, 17 * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath back;
        back.addRoundedRect(QRectF(1.5, 3.5, 14, 11), 1.5, 1.5);
        back.addRoundedRect(QRectF(1.5, 2.0, 6, 3), 1, 1);
        p.setPen(QPen(tint.darker(150), 1));
        p.setBrush(tint.lighter(115));
        // The tab and the back panel are merged into one outline, so no seam is drawn where they
        // overlap.
        p.drawPath(back.simplified());
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(1.5, 6.0, 14, 8.5), 1.5, 1.5);
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Marks 1 to 4 and 6 are the values FolderIcon passes for those folder ids; any other
        // value draws a plain folder.
        switch (mark) {
        case 1: // inbox: arrow down
            p.drawLine(QPointF(8.5, 7.5), QPointF(8.5, 12.5));
            p.drawLine(QPointF(6.5, 10.5), QPointF(8.5, 12.5));
            p.drawLine(QPointF(10.5, 10.5), QPointF(8.5, 12.5));
            break;
        case 2: // deleted: cross
            p.drawLine(QPointF(6.5, 8), QPointF(10.5, 12.5));
            p.drawLine(QPointF(10.5, 8), QPointF(6.5, 12.5));
            break;
        case 3: // sent: arrow right
            p.drawLine(QPointF(5.5, 10.2), QPointF(11.5, 10.2));
            p.drawLine(QPointF(9.5, 8.2), QPointF(11.5, 10.2));
            p.drawLine(QPointF(9.5, 12.2), QPointF(11.5, 10.2));
            break;
        case 4: // drafts: pencil stroke
            p.drawLine(QPointF(6, 12.5), QPointF(11, 7.5));
            break;
        case 6: // conversations: two bubbles
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(5, 7.5, 4.5, 3.5));
            p.drawEllipse(QRectF(8, 9.8, 4.5, 3.5));
            break;
        default:
            break;
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

QIcon FolderTree::FolderIcon(int folderId)
{
    // Built once on first use. System ids 1 to 6 are looked up as themselves and every other id
    // uses entry 0; an id without an entry gives an empty icon.
    static const QHash<int, QIcon> icons = {
        {1, paintFolderIcon(QColor(0x3b, 0x82, 0xd6), 1)}, {2, paintFolderIcon(QColor(0x9a, 0xa3, 0xad), 2)},
        {3, paintFolderIcon(QColor(0x2e, 0xa0, 0x5a), 3)}, {4, paintFolderIcon(QColor(0xd9, 0x9a, 0x2b), 4)},
        {6, paintFolderIcon(QColor(0x7b, 0x5c, 0xd6), 6)}, {0, paintFolderIcon(QColor(0xe8, 0xb9, 0x4a), 0)},
    };
    return icons.value(IsSystemFolder(folderId) ? folderId : 0);
}

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(u"folderTree"_s);
    setProperty("controlId", 1000);
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(17, 17));
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Editing starts only from the platform's edit key or from BeginRename, not from a click.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item (as after clear()) or a change made while m_building is set emits nothing.
        if (!m_building && item) Q_EMIT folderChosen(FolderIdOf(item));
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (m_building) return;
        const int id = FolderIdOf(item);
        FolderRecord f;
        // Items whose id is not in the folder list are left as they are.
        if (!store().folders.FindById(id, &f)) return;
        const QString name = item->text(0).trimmed();
        if (IsSystemFolder(id) || name.isEmpty()) { // keep the name the list holds
            // Blocking signals keeps the restored text from running this handler again.
            QSignalBlocker block(this);
            item->setText(0, f.Name);
            QApplication::beep();
            return;
        }
        // An unchanged trimmed name is not reported, so re-setting the same text emits no rename.
        if (name != f.Name) Q_EMIT renamed(id, name);
    });
}

int FolderTree::FolderIdOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, FolderIdRole).toInt() : 0;
}

QTreeWidgetItem* FolderTree::ItemOf(int folderId) const
{
    // Walks every item in order. The const_cast is needed because the iterator takes a non-const
    // tree.
    for (QTreeWidgetItemIterator it(const_cast<FolderTree*>(this)); *it; ++it)
        if (FolderIdOf(*it) == folderId) return *it;
    return nullptr;
}

void FolderTree::Rebuild()
{
    // The current folder is remembered by id, because clear() deletes the items.
    const int current = FolderIdOf(currentItem());
    m_building = true;
    QSignalBlocker block(this);
    clear();
    // pending holds pointers into this local copy, so the copy must outlive the loop below.
    const std::vector<FolderRecord> folders = store().folders.Records();
    QHash<int, QTreeWidgetItem*> items;
    std::vector<const FolderRecord*> pending;
    for (const FolderRecord& f : folders)
        if (f.FolderId != folder::Outbox) pending.push_back(&f);
    // Parents first: a pass places every folder whose parent is placed; a folder whose parent is
    // missing (a damaged file) ends up at the top rather than disappearing.
    while (!pending.empty()) {
        std::vector<const FolderRecord*> rest;
        for (const FolderRecord* f : pending) {
            // Parent 0 means top level; otherwise the parent must already have an item.
            QTreeWidgetItem* parent = f->ParentId == 0 ? nullptr : items.value(f->ParentId);
            if (f->ParentId != 0 && !parent) {
                rest.push_back(f);
                continue;
            }
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
            item->setText(0, f->Name);
            item->setIcon(0, FolderIcon(f->FolderId));
            item->setData(0, FolderIdRole, f->FolderId);
            Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
            if (!IsSystemFolder(f->FolderId)) fl |= Qt::ItemIsEditable;
            item->setFlags(fl);
            items.insert(f->FolderId, item);
            // Only items placed under a known parent are handed to the folder list; items for
            // orphaned folders are not.
            store().folders.SetTreeItem(f->FolderId, quintptr(item));
        }
        // A pass that places nothing means the remaining parents will never appear. For example,
        // folder 10 with parent 99 absent goes to the top as an editable item.
        if (rest.size() == pending.size()) { // parents that never come: show them at the top
            for (const FolderRecord* f : rest) {
                auto* item = new QTreeWidgetItem(this, {f->Name});
                item->setIcon(0, FolderIcon(f->FolderId));
                item->setData(0, FolderIdRole, f->FolderId);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled |
                               Qt::ItemIsEditable);
                items.insert(f->FolderId, item);
            }
            break;
        }
        pending = std::move(rest);
    }
    expandAll();
    // If the remembered folder is gone, or none was selected (id 0), nothing is selected.
    if (QTreeWidgetItem* item = items.value(current)) setCurrentItem(item);
    m_building = false;
}

void FolderTree::SelectFolder(int folderId)
{
    m_building = true;
    // Only folderChosen is held back; currentItemChanged itself is still emitted to other
    // listeners.
    if (QTreeWidgetItem* item = ItemOf(folderId)) setCurrentItem(item);
    m_building = false;
}

void FolderTree::BeginRename(QTreeWidgetItem* item)
{
    if (!item) return;
    if (IsSystemFolder(FolderIdOf(item))) {
        QApplication::beep();
        return;
    }
    editItem(item, 0);
}

void FolderTree::SetFolderId(int oldId, int newId)
{
    if (QTreeWidgetItem* item = ItemOf(oldId)) {
        m_building = true;
        // With m_building set, the itemChanged handler returns at once, so the id change is not
        // taken for a rename.
        item->setData(0, FolderIdRole, newId);
        m_building = false;
    }
}

void FolderTree::setDropFolder(int folderId)
{
    // Id 0 matches no item, so passing 0 only removes the old highlight.
    if (m_dropFolder == folderId) return;
    if (QTreeWidgetItem* old = ItemOf(m_dropFolder)) old->setBackground(0, {});
    m_dropFolder = folderId;
    if (QTreeWidgetItem* now = ItemOf(folderId))
        now->setBackground(0, palette().color(QPalette::Highlight).lighter(160));
}

void FolderTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(MessageModel::kMimeType))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FolderTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(MessageModel::kMimeType))) {
        event->ignore();
        return;
    }
    // The highlight follows the mouse. Over empty space the id is 0, so the highlight goes away,
    // but the drag stays accepted until dropEvent checks the target.
    setDropFolder(FolderIdOf(itemAt(event->position().toPoint())));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FolderTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropFolder(0);
    QTreeWidget::dragLeaveEvent(event);
}

void FolderTree::dropEvent(QDropEvent* event)
{
    // The target is read before the highlight is cleared.
    const int target = FolderIdOf(itemAt(event->position().toPoint()));
    setDropFolder(0);
    const QByteArray bytes = event->mimeData()->data(QString::fromLatin1(MessageModel::kMimeType));
    QDataStream in(bytes);
    QList<std::int32_t> ids;
    in >> ids;
    // A drop on empty space, an empty id list, or data that cannot be read in full is refused.
    if (target == 0 || ids.isEmpty() || in.status() != QDataStream::Ok) {
        event->ignore();
        return;
    }
    // The view moves the messages itself; Qt must not remove rows on its own.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Q_EMIT messagesDropped(target, ids);
}

void FolderTree::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    // A click on empty space sends folder id 0.
    Q_EMIT folderMenuRequested(FolderIdOf(item), event->globalPos());
}

} // namespace tv
