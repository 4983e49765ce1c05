/*
 * Builds category groups from the contact list into one process-wide copy, and keeps named contact
 * groups in a record file through ContactGroupStore. BuildCategoryGroups works the groups out with
 * CategoryGroupsOf and swaps the result in whole, so CategoryGroups and FindCategoryGroup see
 * either the old list or the new one. Each ContactGroupStore runs its calls under its own lock and
 * reads and writes records through m_file. Load passes every stored id to the shared counter that
 * AddGroup draws from. A load that stopped at a damaged record makes the next Save keep a copy of
 * the file before rewriting it.
 */
#include "contacts/ContactGroups.h"

#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Example: "Work, Friends,,Club" gives ["Work", "Friends"]. The empty part stops the cutting, so
// "Club" is never reached.
constexpr int kMaxCategoryParts = 49;
// What the record file reports for a file that ends inside a field.
const QString kCutText = u"Reached the end of the file."_s;

// The parts of one category text: cut at ",", each trimmed; an empty part ends the cutting.
QStringList categoryParts(const QString& category)
{
    QStringList parts;
    for (const QStringView part : QStringView(category).split(u',')) {
        if (parts.size() == kMaxCategoryParts) break;
        const QStringView trimmed = part.trimmed();
        if (trimmed.isEmpty()) break;
        parts.append(trimmed.toString());
    }
    return parts;
}

// Guards g_categoryGroups. Readers take a copy under this lock.
std::mutex g_categoryLock;
QList<CategoryGroup> g_categoryGroups;

// Shared by every ContactGroupStore in the process, so ids stay distinct across dialogs and send
// windows.
IdCounter g_groupIds;

} // namespace

QList<CategoryGroup> CategoryGroupsOf(const ContactStore& contacts)
{
    QList<CategoryGroup> groups;
    // Maps a part to its index in `groups`. A part repeated within one category, as in "A,A",
    // appends the same contact to group A twice.
    QHash<QString, qsizetype> byName;
    contacts.ForEach([&](const Contact& c) {
        if (c.category.isEmpty() || c.number.isEmpty()) return;
        for (const QString& part : categoryParts(c.category)) {
            auto found = byName.constFind(part);
            if (found == byName.cend()) {
                found = byName.insert(part, groups.size());
                groups.append(CategoryGroup{part, {}, {}});
            }
            // Looked up by index after the append, because append may reallocate `groups`.
            CategoryGroup& group = groups[*found];
            group.memberNames.append(c.name);
            group.memberIds.append(c.id);
        }
    });
    return groups;
}

void BuildCategoryGroups()
{
    // The groups are built before the lock is taken, so readers wait only for the move.
    QList<CategoryGroup> groups = CategoryGroupsOf(contactList());
    std::lock_guard guard(g_categoryLock);
    g_categoryGroups = std::move(groups);
}

QList<CategoryGroup> CategoryGroups()
{
    std::lock_guard guard(g_categoryLock);
    return g_categoryGroups;
}

bool FindCategoryGroup(const QString& name, CategoryGroup* found)
{
    // The comparison is exact and case-sensitive, unlike FindGroupByName.
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return false;
    std::lock_guard guard(g_categoryLock);
    for (const CategoryGroup& group : std::as_const(g_categoryGroups))
        if (group.name == wanted) {
            if (found) *found = group;
            return true;
        }
    return false;
}

QStringList CategoryChoices(const ContactStore& contacts)
{
    QStringList choices;
    QSet<QString> seen;
    contacts.ForEach([&](const Contact& c) {
        // Unlike categoryParts, this has no 49-part limit, and an empty part is skipped rather
        // than ending the cut. Example: "Work,,home" and later "HOME" give ["Work", "home"],
        // keeping the first spelling seen.
        for (const QStringView part : QStringView(c.category).split(u',')) {
            const QString text = part.trimmed().toString();
            if (text.isEmpty() || seen.contains(text.toCaseFolded())) continue;
            seen.insert(text.toCaseFolded());
            choices.append(text);
        }
    });
    return choices;
}

void ContactGroupStore::SetLocation(const QString& deviceId, const QString& listName)
{
    std::lock_guard guard(m_lock);
    m_file.SetLocation(deviceId, listName);
}

void ContactGroupStore::SetPath(const QString& path)
{
    std::lock_guard guard(m_lock);
    m_file.SetPath(path);
}

QString ContactGroupStore::Path() const
{
    std::lock_guard guard(m_lock);
    return m_file.Path();
}

QString ContactGroupStore::LastError() const
{
    std::lock_guard guard(m_lock);
    return m_file.LastError();
}

// name, comment (texts), id, count (int32), count x member id (int32)
void ContactGroupStore::WriteRecord(RecordWriter& out, const ContactGroup& group)
{
    out.Text(group.name);
    out.Text(group.comment);
    out.Int(group.id);
    out.Int(std::int32_t(group.members.size()));
    for (const int member : group.members)
        out.Int(member);
}

bool ContactGroupStore::ReadRecord(RecordReader& in, ContactGroup* group, QString* fault)
{
    group->name = in.Text();
    group->comment = in.Text();
    group->id = in.Int();
    // This fails if the name, comment or id could not be read.
    if (!in.Ok()) return false; // ended cleanly before the count: the list ends; inside a field: failure
    const std::int32_t count = in.Int();
    // End here means the id was read but the count was not: a cut record, which the reader alone
    // would take for a clean end.
    if (in.state() == RecordReader::State::End) {
        *fault = kCutText;
        return false;
    }
    if (!in.Ok()) return false;
    // Example: a count of -1 or 100001 fails here, before anything is reserved.
    if (count < 0 || count > kMaxMembers) {
        *fault = u"Group member count out of range: %1"_s.arg(count);
        while (in.Ok()) // stop the reading here: nothing after a damaged record is trusted
            in.Double();
        return false;
    }
    // Never more room than the bytes that are left can fill.
    group->members.reserve(qsizetype(std::min<std::size_t>(std::size_t(count), in.remaining() / 4)));
    // Every member read that fails is reported as a cut file.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t member = in.Int();
        if (!in.Ok()) {
            *fault = kCutText;
            return false;
        }
        group->members.append(member);
    }
    return true;
}

bool ContactGroupStore::Load(const QString& listName)
{
    std::lock_guard guard(m_lock);
    QString fault;
    // A record that was not read whole is not appended. The groups read before it stay in
    // m_groups.
    const bool loaded = m_file.Load(listName, [&](RecordReader& in) {
        ContactGroup group;
        if (!ReadRecord(in, &group, &fault)) return;
        g_groupIds.Raise(group.id);
        m_groups.append(std::move(group));
    });
    // Save reads this flag to decide whether to keep a copy of the file first.
    m_damagedRecord = !fault.isEmpty();
    if (fault.isEmpty()) return loaded;
    // The message is a newline, the path, a newline, then the fault. Load returns false even
    // though earlier groups were appended.
    m_file.SetLastError(u"\n"_s + m_file.Path() + u"\n"_s + fault);
    return false;
}

bool ContactGroupStore::LoadForCurrentPhone()
{
    SetLocation(currentSettings().CurDeviceID, u"groups"_s);
    return Load(u"groups"_s);
}

bool ContactGroupStore::Save()
{
    std::lock_guard guard(m_lock);
    if (!m_file.Path().isEmpty()) QDir().mkpath(QFileInfo(m_file.Path()).absolutePath());
    // A damaged record can end on a field boundary, which the file reader takes for a clean end:
    // the copy it keeps of a file it could not read whole is taken here for that case too.
    if (m_damagedRecord && QFileInfo::exists(m_file.Path())) {
        // The old kept copy is removed first, because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(m_file.KeptPath());
        if (!QFile::copy(m_file.Path(), m_file.KeptPath())) {
            m_file.SetLastError(u"\n"_s + m_file.KeptPath() + u"\n"_s +
                                SystemMessageText(errno ? errno : EACCES));
            return false;
        }
    }
    const bool saved = m_file.Save([this](RecordWriter& out) {
        for (const ContactGroup& group : std::as_const(m_groups))
            WriteRecord(out, group);
    });
    // The flag is cleared only after a successful save, so a failed save copies the file again on
    // the next try.
    if (saved) m_damagedRecord = false;
    return saved;
}

qsizetype ContactGroupStore::indexOfIdLocked(int id) const
{
    for (qsizetype i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].id == id) return i;
    return -1;
}

bool ContactGroupStore::FindGroupByName(const QString& name)
{
    std::lock_guard guard(m_lock);
    for (qsizetype i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_current = i;
            return true;
        }
    return false;
}

int ContactGroupStore::AddGroup(const QString& name, const QString& comment)
{
    // The id is taken outside the store's lock, since the counter is shared with other stores.
    const int id = g_groupIds.Next();
    std::lock_guard guard(m_lock);
    m_groups.append(ContactGroup{name, comment, id, {}});
    return id;
}

bool ContactGroupStore::UpdateGroup(int id, const QString& name, const QString& comment)
{
    std::lock_guard guard(m_lock);
    const qsizetype i = indexOfIdLocked(id);
    if (i < 0) return false;
    m_groups[i].name = name;
    m_groups[i].comment = comment;
    return true;
}

bool ContactGroupStore::RemoveGroup(int id)
{
    std::lock_guard guard(m_lock);
    const qsizetype i = indexOfIdLocked(id);
    if (i < 0) return false;
    m_groups.removeAt(i);
    // Keeps m_current on the same group. Example: with current 3, removing index 1 makes it 2;
    // removing index 3 leaves no current group.
    if (m_current == i)
        m_current = -1;
    else if (m_current > i)
        --m_current;
    return true;
}

bool ContactGroupStore::CurrentGroup(ContactGroup* found) const
{
    std::lock_guard guard(m_lock);
    if (m_current < 0) return false;
    // m_current is an index into m_groups, kept valid by RemoveGroup.
    if (found) *found = m_groups[m_current];
    return true;
}

bool ContactGroupStore::SetCurrentMembers(const QList<int>& members)
{
    std::lock_guard guard(m_lock);
    if (m_current < 0) return false;
    m_groups[m_current].members = members;
    return true;
}

QList<ContactGroup> ContactGroupStore::Groups() const
{
    std::lock_guard guard(m_lock);
    return m_groups;
}

} // namespace tv
