/*
 * Holds the pending-change journal in a deque guarded by m_mutex and stores it through a
 * RecordFile of kind "sync". The record functions fold a change into a matching pending entry
 * where they can, so the phone is sent only the net effect. Playback reads and trims the front
 * through Front, SetFront and PopFront between BeginPlayback and EndPlayback. AttachJournal hands
 * the store closures that reach the single journal() instance, so the store drives binding,
 * loading and saving.
 */
#include "sync/Journal.h"

#include "core/LogWriter.h"
#include "platform/DataPaths.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

bool neverKnownToPhone(const QString& entryId)
{
    return entryId.isEmpty() || entryId.startsWith(u'{');
}

bool kindIn(int kind, std::initializer_list<int> kinds)
{
    // An empty list matches every kind: FindFor's default finds any entry of the message, and
    // RemoveFor with {} removes all of them.
    return kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

// Entries are written with no header record.
Journal::Journal() : m_file({.header = false, .place = ListPlace::StoreFolder}) {}

Journal& journal()
{
    static Journal j;
    return j;
}

void Journal::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_file.SetPath(path);
}

QString Journal::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Path();
}

QString Journal::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_file.LastError();
}

// Text, FromFolder, ToFolder, Kind, Read.
void Journal::readEntry(RecordReader& r)
{
    JournalEntry e;
    e.EntryId = r.Text();
    e.FromFolder = r.Int();
    e.ToFolder = r.Int();
    e.Kind = r.Int();
    e.Read = r.Flag();
    e.Name = e.EntryId;
    // A record the reader could not finish is dropped instead of being appended half-filled.
    if (r.Ok()) m_entries.push_back(std::move(e));
}

void Journal::writeEntries(RecordWriter& w) const
{
    for (const JournalEntry& e : m_entries) {
        w.Text(e.StoredText());
        w.Int(e.FromFolder);
        w.Int(e.ToFolder);
        w.Int(e.Kind);
        w.Flag(e.Read);
    }
}

bool Journal::resolvePathLocked()
{
    // Save falls back to sync.dat in the store folder when neither SetPath nor SetLocation gave a
    // path; this never fails.
    if (!m_file.Path().isEmpty()) return true;
    m_file.SetPath(paths().storeFolder() + u"/sync.dat"_s);
    return true;
}

void Journal::SetLocation(const QString& deviceId)
{
    // An empty device id leaves the journal where it is.
    if (deviceId.isEmpty()) return;
    std::lock_guard lock(m_mutex);
    m_file.SetLocation(deviceId, u"sync"_s);
    const QString left = paths().storeFolder() + u"/sync.dat"_s;
    // The store-folder journal moves only when the device folder has none yet, so an existing
    // device journal is never overwritten; a failed rename is only logged and the old file stays.
    if (QFileInfo::exists(left) && !QFileInfo::exists(m_file.Path()) &&
        QDir().mkpath(paths().deviceFolder(deviceId)) &&
        std::rename(QFile::encodeName(left).constData(), QFile::encodeName(m_file.Path()).constData()) != 0)
        Log().Write(u"Error moving file "_s + left + u": "_s + SystemMessageText(errno));
}

bool Journal::Reload()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    return m_file.Load(u"sync"_s, [this](RecordReader& r) { readEntry(r); });
}

bool Journal::Load()
{
    std::lock_guard lock(m_mutex);
    // Unlike Reload, entries already in memory stay, and the file's entries are appended after
    // them.
    return m_file.Load(u"sync"_s, [this](RecordReader& r) { readEntry(r); });
}

bool Journal::LoadFromBytes(const QByteArray& fileBytes)
{
    std::lock_guard lock(m_mutex);
    return RecordFile::Parse(fileBytes, false, [this](RecordReader& r) { readEntry(r); }) ==
           RecordReader::State::End;
}

bool Journal::Save()
{
    std::lock_guard lock(m_mutex);
    resolvePathLocked();
    return m_file.Save([this](RecordWriter& w) { writeEntries(w); });
}

QByteArray Journal::Encode() const
{
    std::lock_guard lock(m_mutex);
    return m_file.Encode([this](RecordWriter& w) { writeEntries(w); });
}

void Journal::RecordMove(const QString& entryId, int from, int to, int kind)
{
    std::lock_guard lock(m_mutex);
    // During playback the arguments are captured by value and applied by EndPlayback, so this
    // thread waits only for the mutex, never for the phone.
    if (m_playing) {
        m_heldBack.push_back([this, entryId, from, to, kind] { recordMoveLocked(entryId, from, to, kind); });
        return;
    }
    recordMoveLocked(entryId, from, to, kind);
}

void Journal::recordMoveLocked(const QString& entryId, int from, int to, int kind)
{
    if (neverKnownToPhone(entryId)) return;
    // Entries of kinds 3, 4 and 5 are never created here; only Append and loading add them.
    if (kind == CreateFolderKind || kind == RenameFolderKind || kind == DeleteFolderKind) return;
    // Only a further move folds into a pending move: a deletion at the phone or a call is an
    // operation of its own and must not be turned into a changed move target.
    if (kind == MoveMessage) {
        const auto pending = std::find_if(m_entries.begin(), m_entries.end(), [&](const JournalEntry& e) {
            return e.Kind == MoveMessage && e.EntryId == entryId;
        });
        if (pending != m_entries.end()) {
            pending->ToFolder = to;
            // Example: a pending move 3→5 followed by 5→3 sets ToFolder 3, equal to FromFolder,
            // and the entry goes; followed by 5→7 it becomes 3→7 instead. The later call's `from`
            // is not used.
            if (pending->ToFolder == pending->FromFolder) m_entries.erase(pending);
            return;
        }
    }
    JournalEntry e;
    e.EntryId = entryId;
    e.Name = entryId;
    e.FromFolder = from;
    e.ToFolder = to;
    e.Kind = kind;
    // Other kinds, and a first move, are appended at the back, so playback keeps the order in
    // which they were recorded.
    m_entries.push_back(std::move(e));
}

void Journal::RecordReadState(const QString& entryId, int folder, bool read)
{
    std::lock_guard lock(m_mutex);
    if (m_playing) {
        m_heldBack.push_back([this, entryId, folder, read] { recordReadStateLocked(entryId, folder, read); });
        return;
    }
    recordReadStateLocked(entryId, folder, read);
}

void Journal::recordReadStateLocked(const QString& entryId, int folder, bool read)
{
    if (neverKnownToPhone(entryId)) return;
    const auto pending = std::find_if(m_entries.begin(), m_entries.end(), [&](const JournalEntry& e) {
        return e.Kind == SetReadState && e.EntryId == entryId;
    });
    // Example: marking read adds an entry with Read true; marking unread before playback erases
    // it, and marking read again leaves the one entry unchanged.
    if (pending == m_entries.end()) {
        JournalEntry e;
        e.EntryId = entryId;
        e.Name = entryId;
        e.FromFolder = folder;
        e.Read = read;
        e.Kind = SetReadState;
        m_entries.push_front(std::move(e));
    } else if (pending->Read != read) {
        m_entries.erase(pending); // marked back: the phone never needs to hear of it
    }
}

std::vector<JournalEntry> Journal::Entries() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so callers walk it without holding the mutex.
    return {m_entries.begin(), m_entries.end()};
}

int Journal::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

void Journal::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void Journal::Append(const JournalEntry& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::optional<JournalEntry> Journal::FindFor(const QString& entryId, std::initializer_list<int> kinds) const
{
    std::lock_guard lock(m_mutex);
    // Entries are searched front to back, so a pending read mark is found before moves of the same
    // message.
    for (const JournalEntry& e : m_entries)
        if (e.EntryId == entryId && kindIn(e.Kind, kinds)) return e;
    return std::nullopt;
}

int Journal::RemoveFor(const QString& entryId, std::initializer_list<int> kinds)
{
    std::lock_guard lock(m_mutex);
    const auto before = m_entries.size();
    std::erase_if(m_entries,
                  [&](const JournalEntry& e) { return e.EntryId == entryId && kindIn(e.Kind, kinds); });
    return int(before - m_entries.size());
}

void Journal::ReplaceEntryId(const QString& oldId, const QString& newId)
{
    std::lock_guard lock(m_mutex);
    for (JournalEntry& e : m_entries)
        if (e.EntryId == oldId && e.Kind != MakeCallKind) {
            e.EntryId = newId;
            e.Name = newId;
        }
}

void Journal::ReplaceFolder(int oldId, int newId)
{
    std::lock_guard lock(m_mutex);
    for (JournalEntry& e : m_entries) {
        if (e.Kind == MakeCallKind) continue;
        if (e.FromFolder == oldId) e.FromFolder = newId;
        // A pending move of a folder below the renumbered one names it as the new parent.
        if (e.Kind == MoveFolderKind && e.ToFolder == oldId) e.ToFolder = newId;
    }
}

void Journal::BeginPlayback()
{
    std::lock_guard lock(m_mutex);
    m_playing = true;
}

std::optional<JournalEntry> Journal::Front() const
{
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) return std::nullopt;
    // Returned by copy, so the caller can talk to the phone without the mutex and then write back
    // through SetFront or PopFront.
    return m_entries.front();
}

void Journal::PopFront()
{
    std::lock_guard lock(m_mutex);
    // PopFront and SetFront do nothing on an empty journal.
    if (!m_entries.empty()) m_entries.pop_front();
}

void Journal::SetFront(const JournalEntry& entry)
{
    std::lock_guard lock(m_mutex);
    if (!m_entries.empty()) m_entries.front() = entry;
}

void Journal::EndPlayback()
{
    std::lock_guard lock(m_mutex);
    // Cleared before the held-back calls run. They use the Locked variants because the mutex is
    // already held here, and they run in the order they were recorded.
    m_playing = false;
    for (const auto& apply : m_heldBack)
        apply();
    m_heldBack.clear();
}

void RecordMove(const QString& entryId, int from, int to, int kind)
{
    journal().RecordMove(entryId, from, to, kind);
}

void RecordReadState(const QString& entryId, int folder, bool read)
{
    journal().RecordReadState(entryId, folder, read);
}

void AttachJournal(Store& store)
{
    // The closures capture nothing: every call the store makes through them reaches journal().
    ExternalList list;
    list.bind = [](const QString& deviceId) { journal().SetLocation(deviceId); };
    list.load = [] { return journal().Load(); };
    list.reload = [] { return journal().Reload(); };
    list.save = [] { return journal().Save(); };
    list.lastError = [] { return journal().LastError(); };
    store.SetExternal(ExternalSlot::Journal, std::move(list));
}

} // namespace tv
