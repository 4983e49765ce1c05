#pragma once
// Groups of contacts for picking several recipients at once.
//
// Category groups: one group per category text found in the contact list, rebuilt from it (never
// the other way round) when the main window starts and after a pass that read the phone's contacts.
//
// Contact groups: named groups with a comment and an explicit member list, in "groups.dat" (list
// "groups", beside "contacts.dat": the device folder of the current phone, or the data folder while
// no phone is known). No header; the records back to back, each:
//   name     UTF-16LE units + 0x0000
//   comment  UTF-16LE units + 0x0000
//   id       int32 LE
//   count    int32 LE, 0 to 100,000 (anything else fails the load)
//   members  count x int32 LE contact ids, in the order shown
// A file that ends cleanly before a record's count loads what came before and succeeds; one that
// ends after the id or inside the members fails, keeping the groups read before.
//
// Threads: the user-interface thread. Each dialog and send window has its own ContactGroupStore;
// the store's own lock serialises its operations, and it hands out copies.

#include "contacts/ContactStore.h"
#include "store/RecordFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

namespace tv {

struct CategoryGroup {
    QString name;
    QStringList memberNames; // contact-list order
    QList<int> memberIds;    // same order

    bool operator==(const CategoryGroup&) const = default;
};

// Works the category groups out from a contact list: for each contact with both a category and a
// number, its category cut at every "," (at most 49 parts, each trimmed; an empty part ends the
// cutting); a group per distinct part, in order of first appearance, members in list order.
QList<CategoryGroup> CategoryGroupsOf(const ContactStore& contacts);

// The process-wide category groups, rebuilt from contactList().
void BuildCategoryGroups();
QList<CategoryGroup> CategoryGroups();
// The first group whose name equals the trimmed text exactly; none for an empty text.
bool FindCategoryGroup(const QString& name, CategoryGroup* found = nullptr);

// The choices of the "Multiple Categories" list: every category part of the contact list, trimmed,
// each once (ignoring case), in order of first appearance.
QStringList CategoryChoices(const ContactStore& contacts);

struct ContactGroup {
    QString name; // unique ignoring case when created through the dialog
    QString comment;
    int id = -1;        // -1 until stored
    QList<int> members; // contact ids, in the order shown

    bool operator==(const ContactGroup&) const = default;
};

class ContactGroupStore {
public:
    static constexpr int kMaxMembers = 100000;

    ContactGroupStore() = default;
    ContactGroupStore(const ContactGroupStore&) = delete;
    ContactGroupStore& operator=(const ContactGroupStore&) = delete;

    void SetLocation(const QString& deviceId, const QString& listName);
    void SetPath(const QString& path);
    QString Path() const;

    // Appends the file's groups; a missing file is an empty list and success.
    bool Load(const QString& listName);
    // Binds to the current phone (or the data folder) and loads "groups": what a dialog does first.
    bool LoadForCurrentPhone();
    // Rewrites the file; creates its folder when missing.
    bool Save();
    QString LastError() const;

    // The first group whose name equals the text ignoring case becomes the current group.
    bool FindGroupByName(const QString& name);
    // Appends a group with a new id and no members.
    int AddGroup(const QString& name, const QString& comment);
    bool UpdateGroup(int id, const QString& name, const QString& comment);
    bool RemoveGroup(int id);

    bool CurrentGroup(ContactGroup* found = nullptr) const;
    // Replaces the current group's members as a whole; false when there is no current group.
    bool SetCurrentMembers(const QList<int>& members);

    QList<ContactGroup> Groups() const;

    static void WriteRecord(RecordWriter& out, const ContactGroup& group);
    // Reads one record. False when none was read whole: the reader is then no longer Ok, and
    // `fault` holds the reason when the file is damaged in a way the reader itself cannot see (a
    // member count out of range, a file that ends after the id).
    static bool ReadRecord(RecordReader& in, ContactGroup* group, QString* fault);

private:
    qsizetype indexOfIdLocked(int id) const;

    mutable std::mutex m_lock;
    QList<ContactGroup> m_groups;
    qsizetype m_current = -1;
    RecordFile m_file{RecordFileKind{false, ListPlace::DataFolder}};
    bool m_damagedRecord = false; // the last load stopped at a damaged record: keep the file first
};

} // namespace tv
