/*
 * Holds one phone's folder tree as a vector of FolderRecord that is read from and written to a
 * record file with a header, four fields per folder (name, id, parent id, level). Every public
 * method takes the mutex; indexOf and the *Locked helpers expect the caller to hold it already.
 * First/Next and the Find* lookups also keep a current record and, for First/Next, a cursor shared
 * by every caller of this list. ParentId 0 marks a top folder; Delete either erases a subtree that
 * already lies under Deleted or moves it below Deleted.
 */
#include "store/FolderList.h"

#include "core/Language.h"
#include "store/MessageList.h"

#include <QFileInfo>
#include <set>

using namespace Qt::StringLiterals;

namespace tv {

// The translated text for each of the six system ids, or the English name when GetText gives an
// empty string; any other id gives an empty string.
QString SystemFolderName(int folderId)
{
    struct Name {
        int id;
        int text;
        const char16_t* english;
    };
    static constexpr Name names[] = {
        {folder::Inbox, 180, u"Inbox"},     {folder::Deleted, 183, u"Deleted"},
        {folder::Sent, 182, u"Sent Items"}, {folder::Drafts, 326, u"Drafts"},
        {folder::Outbox, 181, u"Outbox"},   {folder::Conversations, 221, u"Conversations"}};
    for (const Name& n : names) {
        if (n.id != folderId) continue;
        const QString text = GetText(n.text);
        return text.isEmpty() ? QString::fromUtf16(n.english) : text;
    }
    return {};
}

FolderList::FolderList() : m_file({.header = true, .place = ListPlace::StoreFolder}) {}

void FolderList::SetLocation(const QString& deviceId)
{
    std::lock_guard lock(m_mutex);
    m_file.SetLocation(deviceId, QString::fromUtf16(kListName));
}

void FolderList::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_file.SetPath(path);
}

QString FolderList::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Path();
}

QString FolderList::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_file.LastError();
}

bool FolderList::CreatedStoreFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_file.CreatedStoreFolder();
}

bool FolderList::FileExists() const
{
    std::lock_guard lock(m_mutex);
    return !m_file.Path().isEmpty() && QFileInfo::exists(m_file.Path());
}

// The fields are read in the order writeFolders writes them; the record is appended only while the
// reader is still Ok, so a record cut inside a field is dropped. TreeItem is not in the file and
// keeps its default.
static void readFolder(RecordReader& r, std::vector<FolderRecord>& into)
{
    FolderRecord f;
    f.Name = r.Text();
    f.FolderId = r.Int();
    f.ParentId = r.Int();
    f.Level = r.Int();
    if (r.Ok()) into.push_back(std::move(f));
}

bool FolderList::Load()
{
    std::lock_guard lock(m_mutex);
    return m_file.Load(QString::fromUtf16(kListName), [this](RecordReader& r) { readFolder(r, m_folders); });
}

bool FolderList::LoadFromBytes(const QByteArray& fileBytes)
{
    std::lock_guard lock(m_mutex);
    // Appends to the folders already held, as Load does; true only when parsing reached the end of
    // the bytes.
    return RecordFile::Parse(fileBytes, true, [this](RecordReader& r) { readFolder(r, m_folders); }) ==
           RecordReader::State::End;
}

bool FolderList::Reload()
{
    {
        // The lock is released before Load, which takes the same non-recursive mutex again;
        // another thread may run between the clear and the load.
        std::lock_guard lock(m_mutex);
        m_folders.clear();
        m_current.reset();
    }
    return Load();
}

static void writeFolders(RecordWriter& w, const std::vector<FolderRecord>& folders)
{
    for (const FolderRecord& f : folders) {
        w.Text(f.Name);
        w.Int(f.FolderId);
        w.Int(f.ParentId);
        w.Int(f.Level);
    }
}

bool FolderList::Save()
{
    std::lock_guard lock(m_mutex);
    return m_file.Save([this](RecordWriter& w) { writeFolders(w, m_folders); });
}

QByteArray FolderList::Encode() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Encode([this](RecordWriter& w) { writeFolders(w, m_folders); });
}

int FolderList::indexOf(std::int32_t folderId) const
{
    for (std::size_t i = 0; i < m_folders.size(); ++i)
        if (m_folders[i].FolderId == folderId) return int(i);
    return -1;
}

std::int32_t FolderList::Add(const FolderRecord& folder)
{
    std::lock_guard lock(m_mutex);
    FolderRecord f = folder;
    // A FolderId of -1 asks for the smallest id from folder::FirstUser up that no folder uses,
    // e.g. with FirstUser and FirstUser+1 taken the new folder gets FirstUser+2. Any other id is
    // stored as passed.
    if (f.FolderId == -1) {
        std::set<std::int32_t> used;
        for (const FolderRecord& g : m_folders)
            used.insert(g.FolderId);
        std::int32_t id = folder::FirstUser;
        while (used.count(id))
            ++id;
        f.FolderId = id;
    }
    m_folders.push_back(f);
    return f.FolderId;
}

bool FolderList::First(FolderRecord* out)
{
    std::lock_guard lock(m_mutex);
    // First restarts the shared cursor; Next goes on from it and stores a copy of each record it
    // passes in m_current.
    m_cursor = 0;
    if (m_folders.empty()) return false;
    m_current = m_folders[m_cursor++];
    if (out) *out = *m_current;
    return true;
}

bool FolderList::Next(FolderRecord* out)
{
    std::lock_guard lock(m_mutex);
    if (m_cursor >= m_folders.size()) return false;
    m_current = m_folders[m_cursor++];
    if (out) *out = *m_current;
    return true;
}

FolderRecord FolderList::Current() const
{
    std::lock_guard lock(m_mutex);
    // A default FolderRecord when no lookup has set a current record yet or after Reload or Clear.
    return m_current.value_or(FolderRecord{});
}

bool FolderList::FindById(std::int32_t folderId, FolderRecord* out)
{
    std::lock_guard lock(m_mutex);
    const int i = indexOf(folderId);
    if (i < 0) return false;
    m_current = m_folders[std::size_t(i)];
    if (out) *out = *m_current;
    return true;
}

bool FolderList::FindByTreeItem(quintptr item, FolderRecord* out)
{
    std::lock_guard lock(m_mutex);
    for (const FolderRecord& f : m_folders) {
        if (f.TreeItem != item) continue;
        m_current = f;
        if (out) *out = f;
        return true;
    }
    return false;
}

bool FolderList::FindChild(std::int32_t parentId, const QString& name, FolderRecord* out)
{
    std::lock_guard lock(m_mutex);
    for (const FolderRecord& f : m_folders) {
        // An empty name matches the first child of the parent, whatever its name.
        if (f.ParentId != parentId || (!name.isEmpty() && f.Name != name)) continue;
        m_current = f;
        if (out) *out = f;
        return true;
    }
    return false;
}

bool FolderList::Update(const FolderRecord& folder)
{
    std::lock_guard lock(m_mutex);
    const int i = indexOf(folder.FolderId);
    if (i < 0) return false;
    FolderRecord& f = m_folders[std::size_t(i)];
    // Only name, level and parent change; the id and TreeItem stay as they are.
    f.Name = folder.Name;
    f.Level = folder.Level;
    f.ParentId = folder.ParentId;
    return true;
}

bool FolderList::SetTreeItem(std::int32_t folderId, quintptr item)
{
    std::lock_guard lock(m_mutex);
    const int i = indexOf(folderId);
    if (i < 0) return false;
    m_folders[std::size_t(i)].TreeItem = item;
    return true;
}

// Follows ParentId upward to the top folder; 0 for an unknown id. With Deleted at the top, A below
// it and B below A, the root of B is Deleted.
std::int32_t FolderList::rootOfLocked(std::int32_t folderId) const
{
    int i = indexOf(folderId);
    if (i < 0) return 0;
    // A damaged file may hold a loop of parents: never walk more steps than there are folders.
    for (std::size_t steps = 0; steps <= m_folders.size(); ++steps) {
        const FolderRecord& f = m_folders[std::size_t(i)];
        if (f.ParentId == 0) return f.FolderId;
        const int parent = indexOf(f.ParentId);
        if (parent < 0) return f.FolderId; // an orphan counts as its own top
        i = parent;
    }
    return m_folders[std::size_t(i)].FolderId;
}

std::int32_t FolderList::RootOf(std::int32_t folderId) const
{
    std::lock_guard lock(m_mutex);
    return rootOfLocked(folderId);
}

// Counts parent steps from folderId up to ancestorId: C below B below A gives Distance(C, A) = 2.
// It gives 0 when the walk reaches a top folder, meets an unknown parent or runs past the step cap
// without finding the ancestor.
int FolderList::distanceLocked(std::int32_t folderId, std::int32_t ancestorId) const
{
    int i = indexOf(folderId);
    int steps = 0;
    while (i >= 0 && steps <= int(m_folders.size())) {
        const std::int32_t parent = m_folders[std::size_t(i)].ParentId;
        if (parent == 0) return 0;
        ++steps;
        if (parent == ancestorId) return steps;
        i = indexOf(parent);
    }
    return 0;
}

int FolderList::Distance(std::int32_t folderId, std::int32_t ancestorId) const
{
    std::lock_guard lock(m_mutex);
    return distanceLocked(folderId, ancestorId);
}

bool FolderList::Delete(std::int32_t folderId, MessageList* userList)
{
    // The system folder ids, Inbox to Conversations, are never deleted or moved.
    if (folderId >= folder::Inbox && folderId <= folder::Conversations) return false;
    std::lock_guard lock(m_mutex);
    const int i = indexOf(folderId);
    if (i < 0) return false;

    if (rootOfLocked(folderId) == folder::Deleted) {
        // Inside Deleted the folder and every folder below it are erased, with their messages in
        // userList when one is given. Each id is looked up again before its erase, because every
        // erase shifts the later indices.
        std::vector<std::int32_t> doomed{folderId};
        for (const FolderRecord& f : m_folders)
            if (distanceLocked(f.FolderId, folderId) > 0) doomed.push_back(f.FolderId);
        for (const std::int32_t id : doomed) {
            if (userList) userList->RemoveFolder(id);
            const int at = indexOf(id);
            if (at >= 0) m_folders.erase(m_folders.begin() + at);
        }
        return true;
    }
    // Elsewhere the folder moves directly below Deleted at level 1, and each folder below it gets
    // its distance plus one as its level: a direct child becomes level 2. Their messages are kept.
    std::vector<std::pair<std::size_t, int>> below;
    for (std::size_t k = 0; k < m_folders.size(); ++k) {
        const int d = distanceLocked(m_folders[k].FolderId, folderId);
        if (d > 0) below.emplace_back(k, d);
    }
    m_folders[std::size_t(i)].ParentId = folder::Deleted;
    m_folders[std::size_t(i)].Level = 1;
    for (const auto& [k, d] : below)
        m_folders[k].Level = d + 1;
    return true;
}

void FolderList::RenameSystemFolders()
{
    std::lock_guard lock(m_mutex);
    // Only the system folders get their names from SystemFolderName; user folders keep theirs.
    for (FolderRecord& f : m_folders)
        if (f.FolderId >= folder::Inbox && f.FolderId <= folder::Conversations)
            f.Name = SystemFolderName(f.FolderId);
}

void FolderList::CreateDefaults()
{
    std::lock_guard lock(m_mutex);
    // Added folders keep the ParentId and Level defaults of FolderRecord.
    auto add = [this](int id) {
        FolderRecord f;
        f.Name = SystemFolderName(id);
        f.FolderId = id;
        m_folders.push_back(f);
    };
    // Conversations is added on its own when missing; Inbox, Sent, Deleted and Drafts are added
    // together only when Inbox is missing. Outbox is not created here.
    if (indexOf(folder::Conversations) < 0) add(folder::Conversations);
    if (indexOf(folder::Inbox) < 0)
        for (const int id : {folder::Inbox, folder::Sent, folder::Deleted, folder::Drafts})
            add(id);
}

int FolderList::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_folders.size());
}

std::vector<FolderRecord> FolderList::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_folders;
}

void FolderList::Clear()
{
    std::lock_guard lock(m_mutex);
    m_folders.clear();
    m_current.reset();
}

} // namespace tv
