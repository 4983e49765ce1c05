#pragma once
// The client area of the main window: the folder tree on the left; on the right the search bar
// (hidden until asked for), the message list of the chosen folder and the message area.
//
// The list is a model over copies of the folder's records (MessageModel). The Conversations
// folder shows the list grouped by correspondent in the "List" style; the other styles hand the
// area to a conversation view when one is installed (conversationViewFactory).
//
// Every folder opens sorted newest first until the user clicks another column, showing its newest
// message selected; while the program runs each folder keeps its own place (the selected row and
// the row at the top), which it shows again when it is opened again.
//
// The search bar filters: while its field holds a text, the list holds only the messages whose
// text, name or number contain it (without regard to case), and the bar counts them ("12 of
// 4,310"); Escape shows the whole folder again. With "Search in all folders" the matches of every
// folder are listed together, each with its folder.

#include "core/Notices.h"
#include "store/MessageList.h"

#include <QHash>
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

    // Search bar. Hiding it shows the whole folder again.
    void ToggleSearchBar();
    bool SearchBarShown() const;
    // Filters the list by the field's text as it stands; an empty text shows the whole folder.
    void ApplySearch();
    // Empties the field and shows the whole folder, at the match that was selected, if any.
    void ClearSearch();
    // Enter and the Search button: selects the first match and puts the focus in the list; false
    // (with a beep) when nothing matches.
    bool Search();
    bool IsFiltered() const { return m_filtered; }
    QLabel* SearchCount() const { return m_searchCount; }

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
    void storeTreeHeight();
    void markShownRead();
    void fillModel();
    void spanGroups();

    // Where a folder's list stood: its selected row and the row at its top (LocalIds, -1 none).
    struct ListPlace {
        std::int32_t selected = -1;
        std::int32_t top = -1;
    };
    ListPlace currentPlace() const;
    // Selects the remembered row (else the newest message) and scrolls the remembered top row up.
    void restorePlace(const ListPlace& place);
    QModelIndex newestIndex() const;

    // What a search looks through: copies of the records in the list's order, their folders (a
    // search of every folder) and their text, name and number case-folded; made at the first
    // keystroke, and again when the list or the choice of folders changes.
    struct SearchSource {
        bool valid = false;
        bool allFolders = false;
        std::vector<MessageRecord> records;
        std::vector<int> folders;
        std::vector<QString> folded;
        QString lastNeedle;
        std::vector<int> lastHits;
    };
    void buildSearchSource();
    void prepareSearchSource();
    void filterList();
    void openMatchInItsFolder(const QModelIndex& index);

    FolderTree* m_tree = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_searchButton = nullptr;
    QCheckBox* m_searchAll = nullptr;
    QLabel* m_searchCount = nullptr;
    QSplitter* m_hsplit = nullptr;
    QSplitter* m_vsplit = nullptr;
    QWidget* m_right = nullptr;
    QTreeView* m_list = nullptr;
    MessageModel* m_model = nullptr;
    QTextBrowser* m_browser = nullptr;
    QPointer<QWidget> m_conversationView;
    QTimer m_renderTimer;
    QTimer m_sourceTimer; // makes the search's source once the list stands, before the first keystroke
    QTimer m_treeHeightTimer;
    std::vector<double> m_fractions;
    int m_sortColumn = 2; // the date column, newest first, until the user clicks another
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    bool m_widthsDragged = false;

    int m_folder = 0;
    std::int32_t m_shown = -1;
    std::int32_t m_context = -1;
    bool m_mouseDown = false;
    bool m_applyingWidths = false;
    bool m_splitPlaced = false; // the list's remembered height applied at the first real size
    bool m_initialised = false;

    QHash<int, ListPlace> m_places;
    int m_listFolder = 0; // the folder whose rows the list holds
    SearchSource m_source;
    bool m_filtered = false;
};

} // namespace tv
