/*
 * Moves, deletes and marks messages and creates, renames and removes folders, all directly in the
 * lists of store(). A conversation entry is first resolved to the inbox or sent message behind it,
 * so the change always lands on that message and its real folder. Each change that reaches the
 * phone is also handed to journalSeam(), whose hooks may be unset; then only the local lists
 * change.
 */
#include "ui/mainview/MessageActions.h"

#include "core/LogWriter.h"
#include "core/NumberMatch.h"
#include "store/Store.h"
#include "ui/mainview/ViewSeams.h"

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Skipped silently when no journal hook is installed.
void recordMove(const QString& entryId, int from, int to, int kind)
{
    if (journalSeam().RecordMove) journalSeam().RecordMove(entryId, from, to, kind);
}

// Numbers that both normalise to something are compared in normalised form; otherwise the raw
// texts must match exactly. An empty side never matches.
bool sameThread(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString na = NormaliseNumber(a);
    const QString nb = NormaliseNumber(b);
    if (!na.isEmpty() && !nb.isEmpty()) return na == nb;
    return a == b;
}

// Takes a message out of `from` and puts it into the wastebasket (or removes it for good there).
bool toWastebasket(int from, const MessageRecord& m)
{
    Store& s = store();
    // In the wastebasket itself the message is removed for good, and the journal gets Deleted as
    // both source and target.
    if (from == folder::Deleted) {
        recordMove(m.EntryId, folder::Deleted, folder::Deleted, 1);
        return s.wastebasket.DeleteById(m.LocalId);
    }
    // An Outbox message reaches the wastebasket without any journal entry.
    if (from == folder::Inbox || from == folder::Sent)
        recordMove(m.EntryId, from, folder::Deleted, 1);
    else if (from != folder::Outbox) // drafts and user folders: the phone keeps its copy
        recordMove(m.EntryId, from, from, 1);
    // The copy gets LocalId -1 and Deleted as its folder before Add; the original leaves its list
    // only afterwards.
    MessageRecord copy = m;
    copy.LocalId = -1;
    copy.FolderId = folder::Deleted;
    s.wastebasket.Add(copy);
    return s.ListOf(from).DeleteById(m.LocalId);
}

} // namespace

bool MessageBehindEntry(const MessageRecord& entry, int* folderId, MessageRecord* message)
{
    const bool outgoing = entry.Flags & flags::Outgoing;
    // The folder is written even when the lookup fails, so callers always get Sent or Inbox back.
    if (folderId) *folderId = outgoing ? folder::Sent : folder::Inbox;
    if (entry.EntryId.isEmpty()) return false;
    return (outgoing ? store().sent : store().inbox).FindByEntryId(entry.EntryId, message);
}

std::int32_t MoveMessage(int fromFolder, std::int32_t localId, int toFolder)
{
    Store& s = store();
    // These targets are refused before any lookup.
    if (toFolder == folder::Conversations || toFolder == folder::Outbox || toFolder == 0) return -1;
    MessageRecord m;
    if (!s.ListOf(fromFolder).FindById(localId, &m)) return -1;
    if (fromFolder == folder::Conversations) {
        MessageRecord behind;
        if (!MessageBehindEntry(m, &fromFolder, &behind)) return -1;
        m = behind;
    }
    // Checked after a conversation entry is resolved, so moving an entry whose message already
    // lies in the target does nothing.
    if (fromFolder == toFolder) return -1;
    MessageRecord copy = m;
    copy.LocalId = -1;
    copy.FolderId = toFolder;
    // The target copy is added before the source is deleted. The id returned is the one the target
    // list assigns.
    const std::int32_t newId = s.ListOf(toFolder).Add(copy);
    s.ListOf(fromFolder).DeleteById(m.LocalId);
    recordMove(m.EntryId, fromFolder, toFolder, 1);
    return newId;
}

bool DeleteMessage(int currentFolder, std::int32_t localId)
{
    MessageRecord m;
    if (!store().ListOf(currentFolder).FindById(localId, &m)) return false;
    if (currentFolder == folder::Conversations) {
        int behindFolder = 0;
        MessageRecord behind;
        if (!MessageBehindEntry(m, &behindFolder, &behind)) return false;
        return toWastebasket(behindFolder, behind);
    }
    return toWastebasket(currentFolder, m);
}

int DeleteConversation(const QString& number)
{
    int moved = 0;
    for (const MessageRecord& entry : store().conv.Records()) {
        // Conversation entries of other numbers are skipped; entries whose message is gone are
        // skipped without a count.
        if (!sameThread(entry.Number, number)) continue;
        int from = 0;
        MessageRecord behind;
        if (!MessageBehindEntry(entry, &from, &behind)) continue;
        if (toWastebasket(from, behind)) {
            ++moved;
            Log().Write(u"Deleted from the thread of "_s + number);
        }
    }
    return moved;
}

bool EmptyWastebasket()
{
    Store& s = store();
    for (const MessageRecord& m : s.wastebasket.Records())
        recordMove(m.EntryId, folder::Deleted, folder::Deleted, 1);
    bool removed = false;
    FolderRecord f;
    // Each pass takes the next folder below Deleted. When a delete fails the loop stops, so
    // folders after it stay.
    while (s.folders.FindChild(folder::Deleted, QString(), &f)) {
        recordMove(f.Name, f.FolderId, 0, 5);
        if (!s.folders.Delete(f.FolderId, &s.user)) break; // never loop on a folder that will not go
        removed = true;
    }
    // The wastebasket's messages go only after the folders.
    s.wastebasket.RemoveFolder(-1);
    return removed;
}

bool SetReadState(int folderId, std::int32_t localId, bool read)
{
    MessageRecord m;
    if (!store().ListOf(folderId).FindById(localId, &m)) return false;
    if (folderId == folder::Conversations) {
        MessageRecord behind;
        if (!MessageBehindEntry(m, &folderId, &behind)) return false;
        m = behind;
    }
    // Passes 1 for read and 0 for unread to the resolved message in its own folder, not to the
    // conversation entry.
    store().ListOf(folderId).SetFlags(m.LocalId, read ? 1 : 0);
    if (journalSeam().RecordReadState) journalSeam().RecordReadState(m.EntryId, folderId, read ? 1 : 0);
    // The user's word, read or unread: a synchronisation must not put back the phone's older state.
    if (journalSeam().AddSeen) journalSeam().AddSeen(m.EntryId, folderId, read ? 1 : 0);
    return true;
}

std::int32_t CreateFolder(int parentId, const QString& name)
{
    Store& s = store();
    FolderRecord parent;
    int level = 0;
    if (parentId != 0) {
        if (parentId == folder::Conversations || !s.folders.FindById(parentId, &parent)) return -1;
        // A folder below a parent at Level 2 gets Level 3; a top-level folder gets 0.
        level = parent.Level + 1;
    }
    FolderRecord f;
    f.Name = name;
    f.Level = level;
    f.ParentId = parentId;
    f.FolderId = -1;
    const std::int32_t id = s.folders.Add(f);
    recordMove(name, parentId, id, 3);
    return id;
}

bool RenameFolder(int folderId, const QString& name)
{
    // Folder ids 1 to 6 can never be renamed or removed here.
    if (folderId >= 1 && folderId <= 6) return false;
    FolderRecord f;
    if (name.trimmed().isEmpty() || !store().folders.FindById(folderId, &f)) return false;
    // Surrounding blanks are dropped: "  Work " is stored as "Work".
    f.Name = name.trimmed();
    recordMove(f.Name, folderId, folderId, 4);
    return store().folders.Update(f);
}

bool RemoveFolder(int folderId)
{
    if (folderId >= 1 && folderId <= 6) return false;
    FolderRecord f;
    if (!store().folders.FindById(folderId, &f)) return false;
    recordMove(f.Name, folderId, 0, 5);
    return store().folders.Delete(folderId, &store().user);
}

QString RecipientTextOf(const MessageRecord& m)
{
    QString text;
    if (!m.RecipientText.isEmpty()) {
        text = m.RecipientText;
        text.replace(u'\r', u',');
    } else {
        // A message to several numbers (from the phone: no recipient text) is answered to its
        // first correspondent; "n1,n2<a,b>" would otherwise address both numbers at once.
        const QString number = m.Number.section(u',', 0, 0).trimmed();
        const QString name = m.Name.section(u',', 0, 0).trimmed();
        // With Number "111,222" and Name "A,B" the result is "111<A>"; with no name it is just
        // "111".
        text = name.isEmpty() ? number : number + u"<"_s + name + u">"_s;
    }
    return text;
}

QString FirstRecipient(QString text)
{
    // The send window keeps the first recipient only: the text before the first "<", without
    // quotes, quoted again when it holds a comma.
    const int lt = text.indexOf(u'<');
    // Example: "\"X, Y\"<111>" keeps "\"X, Y\"", loses its quotes as "X, Y", and is quoted again
    // because of the comma.
    if (lt >= 0) text = text.left(lt);
    text.remove(u'"');
    if (text.contains(u',')) text = u"\""_s + text + u"\""_s;
    return text;
}

} // namespace tv
