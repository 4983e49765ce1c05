#pragma once
// The folder tree: system folders 1 to 6 (5, the Outbox, is a list but never a tree entry) and the
// user folders, whose messages all live in the user list, told apart by FolderId.
//
// Folder record on disk (file "folders", 44-byte header first, see RecordFile.h):
//   Name      text
//   FolderId  int32
//   ParentId  int32   0 for a top-level folder
//   Level     int32   depth in the tree, 0 for top-level folders
//
// Threads: every operation holds the list's mutex and hands out copies. Delete reaches into the
// user list after taking this list's mutex.

#include "store/RecordFile.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tv {

class MessageList;

struct FolderRecord {
    QString Name;
    std::int32_t Level = 0;
    std::int32_t FolderId = 0;
    std::int32_t ParentId = 0;
    quintptr TreeItem = 0; // the folder's item in the main window's tree; never stored

    bool operator==(const FolderRecord&) const = default;
};

class FolderList {
public:
    FolderList();
    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;

    static constexpr const char16_t* kListName = u"folders";

    // -- file ---------------------------------------------------------------------------------
    void SetLocation(const QString& deviceId);
    void SetPath(const QString& path);
    QString Path() const;
    bool Load(); // appends; a missing file is an empty list (see FileExists for CreateDefaults)
    bool Save();
    bool Reload();
    QString LastError() const;
    bool CreatedStoreFolder() const;
    bool FileExists() const;
    QByteArray Encode() const;
    // Appends the records of a whole file's bytes, as Load does; false when they end inside a field.
    bool LoadFromBytes(const QByteArray& fileBytes);

    // -- records ------------------------------------------------------------------------------
    // Appends a copy; a FolderId of -1 becomes the smallest free identifier from 100000 up.
    // Returns the identifier.
    std::int32_t Add(const FolderRecord& folder);
    bool First(FolderRecord* out = nullptr);
    bool Next(FolderRecord* out = nullptr);
    FolderRecord Current() const;
    bool FindById(std::int32_t folderId, FolderRecord* out = nullptr);
    bool FindByTreeItem(quintptr item, FolderRecord* out = nullptr);
    // First folder below `parentId` named `name` (an empty name matches any).
    bool FindChild(std::int32_t parentId, const QString& name, FolderRecord* out = nullptr);
    // Sets Name, Level and ParentId of the folder with `folder.FolderId`.
    bool Update(const FolderRecord& folder);
    bool SetTreeItem(std::int32_t folderId, quintptr item);
    // The identifier of the folder's top-level ancestor (the folder itself at the top); 0 if the
    // folder is unknown.
    std::int32_t RootOf(std::int32_t folderId) const;
    // Steps from `folderId` up to `ancestorId`; 0 when it is not an ancestor.
    int Distance(std::int32_t folderId, std::int32_t ancestorId) const;
    // Deletes a user folder: for good (with its subfolders and their messages in `userList`) when
    // it lies in Deleted, otherwise by moving it into Deleted. System folders are refused.
    bool Delete(std::int32_t folderId, MessageList* userList);
    // Names folders 1 to 6 from the language table.
    void RenameSystemFolders();
    // Adds the missing system folders: Conversations, then Inbox, Sent Items, Deleted, Drafts.
    void CreateDefaults();

    int Count() const;
    std::vector<FolderRecord> Records() const;
    void Clear();

private:
    int indexOf(std::int32_t folderId) const; // -1 when missing
    std::int32_t rootOfLocked(std::int32_t folderId) const;
    int distanceLocked(std::int32_t folderId, std::int32_t ancestorId) const;

    mutable std::mutex m_mutex;
    RecordFile m_file;
    std::vector<FolderRecord> m_folders;
    std::size_t m_cursor = 0;
    std::optional<FolderRecord> m_current;
};

// The shown name of a system folder (1 to 6) from the language table; empty for other ids.
QString SystemFolderName(int folderId);

} // namespace tv
