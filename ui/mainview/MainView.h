#pragma once
// The client area of the main window: the folder tree on the left; on the right the search bar
// (hidden until asked for), the message list of the chosen folder and the message area.
//
// The list is a model over copies of the folder's records (MessageModel). The Conversations
// folder shows the list grouped by correspondent in the "List" style; the other styles hand the
// area to a conversation view when one is installed (conversationViewFactory).

#include "core/Notices.h"
#include "store/MessageList.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QTreeView;

namespace tv {

class FolderTree;
class MessageModel;

class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(QWidget* parent = nullptr);
    ~MainView() override;

    // The conversation view for the "Balloon" and "Chat" styles; none yet: the grouped list stands in.
    static std::function<QWidget*(QWidget* parent)>& conversationViewFactory();
    // The information box about the Conversations folder; the default is a modeless message box
    // with "Don't show this again" (setting Warning1).
    static std::function<void(QWidget* parent)>& conversationInfoBox();

    // The first fill: the tree, the folder of the setting Folder, the focus in the list.
    void Initialise();
    void BuildTree();
    void ShowFolder(int folderId, bool selectInTree = true);
    void FillList();
    // Marks the message shown so far as read (unless only a re-render is asked for), then renders
    // the selected row's message; blanks the area without a selection.
    void ShowSelectedMessage(bool rerenderOnly = false);

    int CurrentFolder() const { return m_folder; }
    std::int32_t ShownMessage() const { return m_shown; }
    std::int32_t ContextMessage() const { return m_context; }
    void SetContextMessage(std::int32_t localId) { m_context = localId; }
    // Selected rows in display order.
    QList<std::int32_t> SelectedLocalIds() const;
    int SelectedCount() const;
    // Context message, else the first selected row; -1 when none.
    std::int32_t TargetLocalId() const;
    bool TargetMessage(MessageRecord* out) const;
    // Selects the row of `localId` (in addition to the selection when `add`); false when absent.
    bool SelectLocalId(std::int32_t localId, bool add = false);
    void SelectAll();
    bool RemoveRow(std::int32_t localId);
    // Looks the record up in the folder's list and inserts or refreshes its row (removes it when
    // the list no longer holds it).
    void RefreshRecord(std::int32_t localId);
    bool IsShowingConversationView() const { return m_conversationView != nullptr; }
    QWidget* ConversationView() const { return m_conversationView; }

    // Search bar.
    void ToggleSearchBar();
    bool SearchBarShown() const;
    bool Search();

    // Moves messages (from the last to the first) to a folder, as a drop on the tree does.
    int MoveMessages(const QList<std::int32_t>& localIds, int targetFolder);

    // "expanded.dat" of the grouped Conversations list.
    void SaveExpanded();
    void RestoreExpanded();

    std::intptr_t HandleNotice(Notice& notice);
    void SetListFocus();

    FolderTree* Tree() const { return m_tree; }
    QTreeView* List() const { return m_list; }
    MessageModel* Model() const { return m_model; }
    QTextBrowser* Browser() const { return m_browser; }
    QLineEdit* SearchField() const { return m_searchField; }
    QCheckBox* SearchAllFolders() const { return m_searchAll; }
    QWidget* SearchBar() const { return m_searchBar; }

    // Column widths as fractions of the list's width ("ListView" section of the profile).
    void RestoreColumnWidths();
    void StoreColumnWidths();

Q_SIGNALS:
    void countChanged(int count);
    void selectionChanged();
    void folderShown(int folderId);
    void messageRendered(std::int32_t localId);
    void listMenuRequested(std::int32_t localId, bool unread, const QPoint& globalPos);
    void folderMenuRequested(int folderId, const QPoint& globalPos);
    void deleteRequested();
    void sendAgainRequested();
    void conversationRequested();
    void newFolderRenamed(int folderId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSelectionChanged();
    void onDropped(int folderId, const QList<std::int32_t>& localIds);
    void onRenamed(int folderId, const QString& name);
    void applyListStyle();
    void setListEnabledWaiting(bool waiting);
    bool searchIn(int folderId, const QString& upperText, int startRow);
    void storeTreeHeight();
    void markShownRead();

    FolderTree* m_tree = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_searchButton = nullptr;
    QCheckBox* m_searchAll = nullptr;
    QSplitter* m_hsplit = nullptr;
    QSplitter* m_vsplit = nullptr;
    QWidget* m_right = nullptr;
    QTreeView* m_list = nullptr;
    MessageModel* m_model = nullptr;
    QTextBrowser* m_browser = nullptr;
    QPointer<QWidget> m_conversationView;
    QTimer m_renderTimer;
    QTimer m_treeHeightTimer;
    std::vector<double> m_fractions;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_widthsDragged = false;

    int m_folder = 0;
    std::int32_t m_shown = -1;
    std::int32_t m_context = -1;
    bool m_mouseDown = false;
    bool m_applyingWidths = false;
    bool m_splitPlaced = false; // the list's remembered height applied at the first real size
    bool m_initialised = false;
};

} // namespace tv
