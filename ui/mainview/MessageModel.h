#pragma once
// The message list of the main view as an item model over copies of one folder's records. Only
// the rows in sight are ever turned into text, so a folder of 100,000 messages costs one copy of
// its records and nothing per row.
//
// Flat form: one row per message. Grouped form (the Conversations folder in the "List" style):
// one top-level row per correspondent number, headed by the correspondent's name, its messages
// below it. Rows of several folders (a search of every folder) carry their folder, shown in a
// column of its own after the others.

#include "store/MessageList.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <vector>

namespace tv {

class MessageModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { ColName, ColNumber, ColDate, ColText, ColSize };
    static constexpr int LocalIdRole = Qt::UserRole + 1;
    static constexpr int FlagsRole = Qt::UserRole + 2;
    static constexpr int SortKeyRole = Qt::UserRole + 3;
    static constexpr int GroupKeyRole = Qt::UserRole + 4;
    static constexpr char kMimeType[] = "application/x-tellvane-messages";

    explicit MessageModel(QObject* parent = nullptr);

    // Replaces the rows. `conversations`: outgoing entries show "Me"; `grouped`: by correspondent.
    // `folders`, when given, holds the folder of each record (rows of several folders).
    void SetMessages(std::vector<MessageRecord> records, bool conversations, bool withSize, bool grouped,
                     std::vector<int> folders = {});
    void Clear();

    int MessageCount() const { return int(m_rows.size()); }
    bool IsGrouped() const { return m_grouped; }
    bool IsGroup(const QModelIndex& index) const;
    const MessageRecord* RecordAt(const QModelIndex& index) const;
    QModelIndex IndexOfLocalId(std::int32_t localId, int column = 0) const;
    // Copies of the records in display order (children of groups in group order).
    std::vector<MessageRecord> Records() const;
    // With rows of several folders: the folder of each record of Records(), in the same order;
    // empty otherwise.
    std::vector<int> RecordFolders() const;
    // The folder of a row of several folders; -1 for the rows of one folder.
    int FolderOf(const QModelIndex& index) const;
    bool HasFolderColumn() const { return !m_rowFolder.empty(); }
    // The column of the folder names, when there is one.
    int FolderColumn() const { return m_withSize ? ColSize + 1 : ColSize; }

    // Inserts the record at the top (the top of its group), or refreshes its row when present.
    // `folderId` is the new row's folder when the rows are of several folders.
    void Upsert(const MessageRecord& record, int folderId = 0);
    bool Remove(std::int32_t localId);

    // The group header and subtitle, and the text that names the group in "expanded.dat".
    int GroupCount() const { return int(m_groups.size()); }
    QString GroupKey(int group) const;
    QString GroupHeader(int group) const;
    QString GroupSubtitle(int group) const;
    QModelIndex GroupIndex(int group) const { return createIndex(group, 0, quintptr(0)); }

    // The text compared when sorting by `column` (the date column sorts by its key).
    QString SortText(const MessageRecord& record, int column) const;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    // Records the order the rows already have (they were given in it), without sorting again.
    void SetSortState(int column, Qt::SortOrder order);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    struct Group {
        QString number;
        std::vector<int> rows; // indexes into m_rows
        int unread = 0;
    };
    void buildGroups();
    int rowIndex(const QModelIndex& index) const;
    QModelIndex indexForRow(int row, int column) const; // index into m_rows, -1 for a group or invalid
    QString displayText(const MessageRecord& r, int column) const;
    // The name column; `names` caches the lookups of one pass by number.
    QString nameText(const MessageRecord& r, QHash<QString, QString>* names = nullptr) const;

    // The header's name of a group: the contact's, else a name the phone gave, else the number.
    QString groupName(const Group& g) const;

    std::vector<MessageRecord> m_rows;
    std::vector<int> m_rowFolder; // rows of several folders: the folder of each m_rows entry
    QHash<int, QString> m_folderNames;
    std::vector<Group> m_groups;
    std::vector<int> m_groupOfRow; // grouped: group of each m_rows entry
    std::vector<int> m_posInGroup;
    bool m_conversations = false;
    bool m_withSize = false;
    bool m_grouped = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The date as "%i%02i%02i%02i%02i%02i" of year, month, day, hour, minute and second, every part
// -1 when the date is not valid.
QString DateSortKey(const OleDate& date);

// A date as a number that orders as the dates do: invalid dates first. Before 1899-12-30 an OLE
// date's fraction counts forward from its day.
double ChronologicalValue(const OleDate& date);

// The name shown for a message's sender or recipient: the name of the contact with its number when
// the contact list knows the number (an indexed lookup), else the record's Name, which for most
// messages is only the number the phone sent.
QString SenderName(const MessageRecord& message);

// The 16 x 16 state picture of a message (read, unread, replied, outgoing).
QIcon MessageStateIcon(std::int32_t flags);
// Whether the state picture shows the message as unread.
inline bool ShowsUnread(std::int32_t flags)
{
    return !(flags & flags::Read) && !(flags & flags::Outgoing);
}

} // namespace tv
