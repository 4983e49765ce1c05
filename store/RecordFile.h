#pragma once
// The record file: the binary container of every local list (messages, folders, contacts, recent
// numbers, templates, the journal, ...). One file per list, rewritten whole from memory.
//
// On disk, all values little-endian:
//   header   optional: "WARNING: DO NOT EDIT!\n" as 22 UTF-16LE units, no BOM, no terminator (44 bytes).
//            A reader never compares it: it skips 44 bytes. A file shorter than 44 bytes is an empty
//            list, loaded without error.
//   records  back to back, no separator, padding or count; the end of the file ends the list.
//   text     the UTF-16LE units of the string followed by one 0x0000 unit; "" is the zero unit alone.
//            A zero unit inside a text is written as U+FFFD: it would end the text early.
//   integer  int32.
//   flag     int32 0 or 1; any non-zero value read counts as set.
//   date     8 bytes, the IEEE double of an OLE automation date (days since 1899-12-30 00:00, the
//            fraction is the time of day), local time.
//
// Reading a record: a field read that finds the file ending exactly before the field marks the
// end of the list (the partial record is dropped, the load succeeds); a file ending inside a field
// fails the load. In both cases the records read before stay in memory.
//
// Locations (DataPaths): a list bound to a phone lives in "<store folder>/<phone id>/<list>.dat";
// an unbound message-like list in "<store folder>/<list>.dat" (the store folder is created first);
// an unbound contact-like list in "<data folder>/<list>.dat".
//
// Files are opened without sharing: another holder of the file is a sharing violation, retried
// (10 attempts, 500 ms apart, by default). A save writes a temporary file beside the target and
// renames it over the target, so a save that dies half way leaves the previous file whole.
//
// A list whose last load failed (a damaged tail, a file that could not be opened) holds less than
// its file: before the next save replaces that file, it is copied to "<list>.dat.kept", so that
// rewriting the list from memory never destroys what could not be read.
//
// Threads: a RecordFile is not locked itself; the list object that owns it serialises its use.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

class QFile;

namespace tv {

// ---------------------------------------------------------------------------------------------
// OLE automation dates

// A date as the files hold it, with the validity status that the files do not store. The raw
// double is kept as read so that saving a loaded record writes the same 8 bytes.
struct OleDate {
    enum class Status { Valid, Invalid, Null };

    double value = 0.0;
    Status status = Status::Null;

    static OleDate FromDateTime(const QDateTime& local); // invalid QDateTime -> Status::Invalid
    // FromDateTime(QDateTime(date, time)) of local wall-clock fields, without a time-zone look-up
    // on the days (nearly all) that no change of the local offset comes near.
    static OleDate FromLocal(QDate date, QTime time);
    static OleDate FromValue(double v);                  // a value read from a file: Valid
    static OleDate Now();

    // Valid and representable (finite, years 100 to 9999).
    bool IsValid() const;
    // The local date and time, to the millisecond; an invalid QDateTime when !IsValid().
    QDateTime ToDateTime() const;

    bool operator==(const OleDate&) const = default;
};

// True when no change of the local offset comes near the local day `day`: its wall-clock times all
// exist once, so a local date and time of that day converts to itself. Remembered per day.
bool IsPlainLocalDay(QDate day);

// ---------------------------------------------------------------------------------------------
// Field writers and readers

class RecordWriter {
public:
    explicit RecordWriter(QByteArray& out) : m_out(out) {}
    void Text(const QString& text);
    void Int(std::int32_t value);
    void Flag(bool value) { Int(value ? 1 : 0); }
    void Date(const OleDate& date) { Double(date.value); }
    void Double(double value);
    void Raw(const QByteArray& bytes) { m_out.append(bytes); }

private:
    QByteArray& m_out;
};

// Reads fields from bytes in memory. The first short read is sticky: every later read returns a
// default value, and Ok() stays false.
class RecordReader {
public:
    enum class State {
        Ok,
        End, // a field read found no byte at all: the list ends here
        Cut, // the data ends inside a field
    };

    RecordReader(const char* data, std::size_t size) : m_begin(data), m_pos(data), m_end(data + size) {}

    QString Text();
    // The same text as a view of the bytes being read (valid as long as they are), copying nothing.
    QStringView TextView();
    // Inline: every record of every list reads several of these.
    std::int32_t Int()
    {
        if (m_state != State::Ok || remaining() < 4) {
            shortRead();
            return 0;
        }
        const std::int32_t v = qFromLittleEndian<qint32>(m_pos);
        m_pos += 4;
        return v;
    }
    bool Flag() { return Int() != 0; }
    OleDate Date()
    {
        const double v = Double();
        return Ok() ? OleDate::FromValue(v) : OleDate{};
    }
    double Double()
    {
        if (m_state != State::Ok || remaining() < 8) {
            shortRead();
            return 0.0;
        }
        const quint64 bits = qFromLittleEndian<quint64>(m_pos);
        m_pos += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

    bool Ok() const { return m_state == State::Ok; }
    State state() const { return m_state; }
    std::size_t remaining() const { return std::size_t(m_end - m_pos); }
    std::size_t consumed() const { return std::size_t(m_pos - m_begin); }

private:
    // A field that is not all there: End when no byte of it is, else Cut.
    void shortRead();

    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    State m_state = State::Ok;
};

// ---------------------------------------------------------------------------------------------
// Identifier counters

// One counter per record kind that carries a numeric identifier (message LocalId, contact id),
// shared by every list of that kind. After a load it is at least the largest identifier read; a
// record added with identifier -1 takes Next().
//
// Identifiers above kCeiling (only a damaged or hostile file holds them) stay on their records but
// do not move the counter, so that the counter can never run out of positive identifiers.
class IdCounter {
public:
    static constexpr std::int32_t kCeiling = 0x3FFFFFFF;

    void Raise(std::int32_t id);
    std::int32_t Next();
    std::int32_t Current() const { return m_last.load(); }
    void Reset(std::int32_t value = 0); // tests only

    // Where identifiers come from when other processes hand them out too: `reserve(from)` returns
    // the first of `block` identifiers, at or above `from`, that no one else will use. Empty: the
    // counter alone.
    void SetReserver(std::function<std::int32_t(std::int32_t from)> reserve, std::int32_t block);

private:
    std::atomic<std::int32_t> m_last{0};
    std::atomic<bool> m_reserving{false};
    std::mutex m_reserveMutex;
    std::function<std::int32_t(std::int32_t)> m_reserve;
    std::int32_t m_block = 0;
    std::int32_t m_reservedTop = 0; // the last identifier of the current block
};

// ---------------------------------------------------------------------------------------------
// The container

// Where an unbound list's file goes when it is first loaded.
enum class ListPlace {
    StoreFolder, // message-like lists: "<store folder>/<list>.dat", store folder created first
    DataFolder,  // contact-like lists: "<data folder>/<list>.dat"
};

struct RecordFileKind {
    bool header = false;
    ListPlace place = ListPlace::StoreFolder;
    int attempts = 10;              // opening tries; the templates make one
    bool createWhenMissing = false; // a missing file is created empty by Load (templates)
};

// How long a sharing violation waits before the next attempt; process-wide. Tests shorten it.
std::chrono::milliseconds sharingRetryWait();
void setSharingRetryWait(std::chrono::milliseconds wait);
// Called (on the opening thread) after each sharing violation that another attempt follows, with
// the number of the failed attempt; for the log and for tests.
void setSharingViolationObserver(std::function<void(int attempt)> observer);

class RecordFile {
public:
    static constexpr int kHeaderSize = 44;
    static const QByteArray& HeaderBytes(); // the 44 header bytes as written

    explicit RecordFile(RecordFileKind kind) : m_kind(kind) {}

    // Binds the file to a phone: "<device folder of deviceId>/<listName>.dat". Does nothing when
    // the phone identifier is empty.
    void SetLocation(const QString& deviceId, const QString& listName);
    void SetPath(const QString& path) { m_path = path; }
    QString Path() const { return m_path; }

    // "\n" + path + "\n" + the system's message text of the last failure; empty until one.
    QString LastError() const { return m_lastError; }
    void SetLastError(const QString& error) { m_lastError = error; }
    // The first load of this list had to create the store folder (a fresh installation).
    bool CreatedStoreFolder() const { return m_createdStoreFolder; }
    // Where a file that could not be loaded whole is kept when the list is next saved.
    QString KeptPath() const { return m_path + QStringLiteral(".kept"); }
    const RecordFileKind& kind() const { return m_kind; }

    // Reads the file and calls `readRecord` until the reader is no longer Ok. `readRecord` reads
    // one record's fields and keeps the record only if the reader is still Ok afterwards.
    // True on success, also when the file does not exist. `listName` is used only to resolve an
    // empty path.
    bool Load(const QString& listName, const std::function<void(RecordReader&)>& readRecord);

    // Writes the header (if any) and whatever `writeRecords` appends, replacing the file.
    bool Save(const std::function<void(RecordWriter&)>& writeRecords);

    // Reads records from a whole file's bytes held in memory, as Load reads them from the file:
    // End when the list ended cleanly (success), Cut when the bytes end inside a field.
    static RecordReader::State Parse(const QByteArray& fileBytes, bool header,
                                     const std::function<void(RecordReader&)>& readRecord);

    // The encoded bytes a Save would write (header included); for tools and tests.
    QByteArray Encode(const std::function<void(RecordWriter&)>& writeRecords) const;

private:
    friend class RecordScan;
    bool resolvePath(const QString& listName);
    void setError(const QString& path, const QString& systemText);

    RecordFileKind m_kind;
    QString m_path;
    QString m_lastError;
    bool m_createdStoreFolder = false;
    bool m_keepBeforeSave = false; // the last load failed: keep the file aside before replacing it
};

// Reads a list's file record by record without keeping it, as often as its reader needs (a listing
// that measures its columns before it prints them). The file is opened as Load opens it and, while
// that holds it, opened a second time for reading, then let go: a save, which replaces the file by
// another, is never held up by a slow reader (a listing piped into a pager), and every pass reads
// the content the scan opened. Each pass reads from the start a chunk at a time, so that memory
// holds one chunk however large the file.
class RecordScan {
public:
    // Opens the file of `file` (an empty path resolved for `listName` as Load resolves it). A missing
    // file is an empty list; one that cannot be opened sets the file's LastError (see Opened).
    RecordScan(RecordFile& file, const QString& listName);
    ~RecordScan();
    RecordScan(const RecordScan&) = delete;
    RecordScan& operator=(const RecordScan&) = delete;

    // False when the file exists but could not be opened; every pass then finds an empty list.
    bool Opened() const { return m_opened; }
    // One pass over the records from the first: `readRecord` as for Load, with the bytes of the
    // record in memory while it runs (TextView views end with the call). True when the list ended
    // cleanly; false, with LastError as Load would set it, when the file ends inside a field or
    // cannot be read (the records before were handed out).
    bool Pass(const std::function<void(RecordReader&)>& readRecord);

private:
    RecordFile& m_file;
    std::unique_ptr<QFile> m_handle; // null when there is no file to read
    QByteArray m_buffer;
    bool m_opened = true;
};

// The system's message text for an errno value ("Reached the end of the file." for a cut file).
QString SystemMessageText(int errnum);

} // namespace tv
