#pragma once
// The journal of local changes that the phone has not seen yet: messages moved between folders,
// read marks, messages deleted at the phone, calls to place. The views record them (RecordMove,
// RecordReadState); the connection thread plays them back to the phone (Synchroniser::PlayJournal).
//
// File "sync.dat" in the device folder of the current phone (in the store folder before the first
// phone), no header; entry ids are numbers of one phone, so each phone has a journal of its own.
// A journal found in the store folder when the journal is first bound to a phone goes with that
// phone (the first phone, or the current one of an installation that kept one for all). Each entry:
//   EntryId   text    the message's phone identifier; for folder operations the folder name
//   FromFolder int32  the folder the message was in (kind 1), the message's folder (kinds 2, 7),
//                     the folder (kinds 4, 5, 6), the parent (kind 3)
//   ToFolder  int32   target folder (kind 1), new parent (kind 6), local id of the new folder (kind 3)
//   Kind      int32   JournalKind
//   Read      flag    the new read state (kind 2)
// After loading, EntryId and Name both hold the stored text.
//
// Threads: RecordMove and RecordReadState run on the main thread, playback on the connection
// thread. Every operation holds the journal's mutex briefly. While a playback runs (it talks to the
// phone, which may take long), RecordMove and RecordReadState are held back and applied, in their
// order, when the playback ends: the main thread never waits for the phone, and each recorded change
// still meets the journal as it stands after the playback.

#include "store/RecordFile.h"

#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tv {

enum JournalKind : int {
    MoveMessage = 1,
    SetReadState = 2,
    CreateFolderKind = 3,
    RenameFolderKind = 4,
    DeleteFolderKind = 5,
    MoveFolderKind = 6,
    DeleteAtPhone = 7,
    MakeCallKind = 8,
};

struct JournalEntry {
    QString EntryId;
    QString Name; // folder name of folder operations; on disk it stands in for an empty EntryId
    int FromFolder = 0;
    int ToFolder = 0;
    bool Read = false;
    int Kind = 0;

    // The text the file holds for this entry.
    QString StoredText() const { return EntryId.isEmpty() ? Name : EntryId; }
    bool operator==(const JournalEntry&) const = default;
};

class Journal {
public:
    Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // -- file ---------------------------------------------------------------------------------
    void SetPath(const QString& path);
    QString Path() const;
    // Binds the journal to a phone's device folder, taking over a journal left in the store folder.
    void SetLocation(const QString& deviceId);
    bool Load(); // appends the file's entries; a missing file is an empty journal
    bool Reload(); // forgets the entries in memory and loads the file (after a switch of phone)
    bool Save();
    QString LastError() const;
    QByteArray Encode() const;
    bool LoadFromBytes(const QByteArray& fileBytes);

    // -- what the views record ----------------------------------------------------------------
    // A message moved (kind 1), deleted at the phone (7), a folder moved (6), a call (8). Ignored for
    // an empty entry id or one beginning with "{" (never known to the phone), and for kinds 3, 4 and
    // 5: folders are created, renamed and deleted on the PC only. A second move of a message whose
    // move is still pending updates that entry's target, and removes it when the message is back
    // where it started.
    void RecordMove(const QString& entryId, int from, int to, int kind);
    // A read mark: put at the front, so that it is played first. Marking a message back to the
    // state it had cancels the pending mark.
    void RecordReadState(const QString& entryId, int folder, bool read);

    // -- what the synchronisation uses ----------------------------------------------------------
    std::vector<JournalEntry> Entries() const;
    int Count() const;
    void Clear();
    void Append(const JournalEntry& entry); // as loading does; for tools and tests

    // The first entry of `kinds` (all kinds when empty) for a message.
    std::optional<JournalEntry> FindFor(const QString& entryId, std::initializer_list<int> kinds = {}) const;
    // Removes every entry of `kinds` for a message; returns how many went.
    int RemoveFor(const QString& entryId, std::initializer_list<int> kinds);
    // A message got a new phone identifier: its other pending entries follow.
    void ReplaceEntryId(const QString& oldId, const QString& newId);
    // A folder got a new identifier.
    void ReplaceFolder(int oldId, int newId);

    // Playback: while it runs, recorded changes wait (see the top of this file).
    void BeginPlayback();
    std::optional<JournalEntry> Front() const;
    void PopFront();
    // Replaces the front entry (a half-played entry keeps only what is left to do).
    void SetFront(const JournalEntry& entry);
    void EndPlayback();

private:
    void recordMoveLocked(const QString& entryId, int from, int to, int kind);
    void recordReadStateLocked(const QString& entryId, int folder, bool read);
    void readEntry(RecordReader& r);
    void writeEntries(RecordWriter& w) const;
    bool resolvePathLocked();

    mutable std::mutex m_mutex;
    RecordFile m_file;
    std::deque<JournalEntry> m_entries;
    bool m_playing = false;
    std::vector<std::function<void()>> m_heldBack; // recorded while a playback ran
};

// The process-wide journal.
Journal& journal();

// The public face of the journal for the views, the rules and the send window.
void RecordMove(const QString& entryId, int from, int to, int kind = MoveMessage);
void RecordReadState(const QString& entryId, int folder, bool read);

class Store;
// Lets the store load the journal at start-up and write it in SaveAll.
void AttachJournal(Store& store);

} // namespace tv
