#pragma once
// The contact list and the recent-numbers list: ordered lists of Contact records, one file each.
//
// "contacts.dat" (list "contacts", in the device folder of the current phone, or directly in the
// data folder while no phone is known) and "latest.dat" (list "latest", data folder) hold the
// records back to back from offset 0, no header, each:
//   name      UTF-16LE units + 0x0000
//   number    UTF-16LE units + 0x0000
//   id        int32 LE
//   kind      int32 LE
//   favourite int32 LE, 0 or 1 (any non-zero value read counts as set)
//   company   UTF-16LE units + 0x0000
//   category  UTF-16LE units + 0x0000
//
// Order matters: lookups return the first record in list order, so when two contacts share a number
// the one nearer the front wins. The lookups are indexed (by id, and by the last six characters of
// the normalised number) but give exactly the result of walking the list from the front.
//
// Threads: every operation takes the store's lock and hands out copies, never references into the
// list. One identifier counter is shared by every ContactStore of the process.

#include "contacts/Contact.h"
#include "store/RecordFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace tv {

class ContactStore {
public:
    ContactStore() = default;
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    // Binds the file to a phone: "<device folder of deviceId>/<listName>.dat". Does nothing when
    // the phone identifier is empty.
    void SetLocation(const QString& deviceId, const QString& listName);
    // Binds the file to an explicit path (tools and tests).
    void SetPath(const QString& path);
    QString Path() const;

    // Appends the file's records at the back; a missing file is an empty list and success. When
    // no path is bound yet it becomes "<data folder>/<listName>.dat".
    bool Load(const QString& listName);
    // Discards the records in memory and loads the file again (after a switch to another phone).
    bool Reload(const QString& listName);
    // Rewrites the file with the first `limit` records in list order (-1: all).
    bool Save(int limit = -1);
    // "\n" + path + "\n" + system text of the last failure; empty until something failed.
    QString LastError() const;

    // A new record with a fresh id, at the back when `atBack` is set, else at the front. Returns the id.
    int Add(const QString& name, const QString& number, const QString& company, const QString& category,
            int kind, bool atBack, bool favourite);
    // On the first record with that id: always sets name and number; with kind -1 sets only the
    // favourite flag besides them, otherwise company, category and kind (leaving the flag).
    bool Update(int id, const QString& name, const QString& number, const QString& company,
                const QString& category, int kind, bool favourite);
    // A favourite loses its star and stays; any other record is deleted.
    bool Remove(int id);
    bool FindById(int id, Contact* found = nullptr) const;
    // The number of the first record whose name equals `name` ignoring case and, when `company` is
    // not empty, whose company equals it ignoring case; empty when there is none.
    QString FindByName(const QString& name, const QString& company, Contact* found = nullptr) const;
    // The same lookup, telling also whether a record was found (its number may be empty).
    bool FindRecordByName(const QString& name, const QString& company, Contact* found = nullptr) const;
    // The first record whose number matches by NumbersMatch; an empty normalised number finds nothing.
    bool FindByNumber(const QString& number, Contact* found = nullptr) const;
    void Clear();

    // The recent-numbers rule: removes every older record of the same name (ignoring case), then
    // adds the number at the front. Returns the new id.
    int PutAtFront(const QString& name, const QString& number, int kind = Unspecified);

    QList<Contact> Contacts() const;
    qsizetype Count() const;
    // Walks the records in list order under the store's lock; `visit` must not call back into the store.
    void ForEach(const std::function<void(const Contact&)>& visit) const;

    // The largest identifier handed out or read so far (shared by every ContactStore).
    static int LastId();

    // One record as the files hold it (for the tools that read these files).
    static void WriteRecord(RecordWriter& out, const Contact& c);
    // Reads one record; meaningful only while the reader is still Ok afterwards.
    static Contact ReadRecord(RecordReader& in);

private:
    struct Node {
        Contact contact;
        QString normalised; // NormaliseNumber(contact.number)
        qint64 order = 0;   // increases from front to back
    };
    using NodeIt = std::list<Node>::iterator;

    void appendLocked(Contact c);
    void clearLocked();
    bool loadLocked(const QString& listName);
    NodeIt insertLocked(Contact c, bool atBack);
    void eraseLocked(NodeIt it);
    void indexLocked(NodeIt it);
    void unindexLocked(NodeIt it);
    NodeIt firstWithIdLocked(int id) const;

    mutable std::mutex m_lock;
    std::list<Node> m_nodes;
    QHash<int, std::vector<NodeIt>> m_byId;
    QHash<quint32, std::vector<NodeIt>> m_byKey; // by NumberIndexCode
    qint64 m_frontOrder = 0;
    qint64 m_backOrder = 0;
    RecordFile m_file{RecordFileKind{false, ListPlace::DataFolder}};
};

// The process-wide lists: the contact list ("contacts") and the recent-numbers list ("latest").
ContactStore& contactList();
ContactStore& recentNumbers();

// How many records of the recent-numbers list are written.
inline constexpr int kRecentNumbersKept = 25;

// OK of the favourites dialog, with the contact id the dialog was opened with (-1 for a new
// favourite). With an empty name or number nothing happens and the result is false (the dialog stays
// open). Otherwise: a name no contact has becomes a new Mobile contact at the back, starred; a known
// name (or the given id) gets the number and the star, keeping its company and category. The list is
// saved when it changed. Returns true (the dialog closes).
bool SaveFavourite(ContactStore& contacts, const QString& name, const QString& number, int id);

// "Reset...": empties the contact list and marks that the next pass of the connection thread reads
// only the phone's contacts, as for a connection not yet synchronised.
void ResetContacts();

// "<data folder>/Folders/images": where the contact pictures lie, named "<id>.jpg".
QString ContactPicturesFolder();
// The picture file of a contact when it exists, else an empty text.
QString ContactPicturePath(int id);

} // namespace tv
