#pragma once
// The folder tree of the main view: the system folders and the user folders of the folder list,
// user folders renamed in place, and a drop target for messages dragged from the message list.

#include <QTreeWidget>

namespace tv {

class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int FolderIdRole = Qt::UserRole + 1;

    explicit FolderTree(QWidget* parent = nullptr);

    // Rebuilds every item from the folder list (the Outbox, 5, is not a tree entry).
    void Rebuild();
    QTreeWidgetItem* ItemOf(int folderId) const;
    static int FolderIdOf(const QTreeWidgetItem* item);
    // Selects the folder's item without telling listeners.
    void SelectFolder(int folderId);
    // The folder under the mouse while messages are dragged over the tree; 0 when none.
    int DropHighlightFolder() const { return m_dropFolder; }
    // Starts editing a user folder's label; a system folder only beeps.
    void BeginRename(QTreeWidgetItem* item);
    void SetFolderId(int oldId, int newId);

    static QIcon FolderIcon(int folderId);
    static bool IsSystemFolder(int folderId) { return folderId >= 1 && folderId <= 6; }

Q_SIGNALS:
    void folderChosen(int folderId);
    void renamed(int folderId, const QString& name);
    void messagesDropped(int folderId, const QList<std::int32_t>& localIds);
    void folderMenuRequested(int folderId, const QPoint& globalPos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setDropFolder(int folderId);

    bool m_building = false;
    int m_dropFolder = 0;
};

} // namespace tv
