#pragma once
// A file opened "without sharing": the record files of the local store and the other data files.
//
// Open takes an exclusive advisory lock (flock) on the file; while one ExclusiveFile holds it, every
// other Open of the same file, in this process or another, meets a "sharing violation". Open retries
// as the record files require: up to `attempts` tries, waiting `wait` after each sharing violation;
// a missing file ends the tries at once, any other failure is tried again at once.
//
// Locks are advisory: they keep out every party that opens files through this class (the program,
// the automation client, the store), not a program that ignores them.
//
// Saving without ever leaving a truncated file: open the target with Mode::ReadWrite (which does not
// truncate) and call ReplaceContent. It writes the new bytes to a temporary file in the same folder,
// syncs it, locks it and renames it over the target, and from then on this object holds the new
// file, still locked. Other parties see either the whole old or the whole new content:
//  - one that locked the old file before us read the whole old content before we got the lock;
//  - one that opened the old file and waits for its lock notices after locking that the name now
//    belongs to another file, and opens again: it gets the new file once we close it;
//  - one that reads without a lock sees the old or the new file whole, never a mix.
// Open applies the same check to every mode, so a writer waiting for the lock never writes into a
// file that has meanwhile been replaced (its update would be lost).
//
// Files created here get mode 0600. Descriptors are close-on-exec. Not thread-safe: one object per
// thread; two threads that open the same file exclude each other like two processes.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace tv {

struct OpenRetry {
    int attempts = 10;
    std::chrono::milliseconds wait{500};
    // Called after each sharing violation, before the wait, with the number of the failed attempt.
    std::function<void(int attempt)> onSharingViolation;
};

class ExclusiveFile {
public:
    enum class Mode {
        Read,      // an existing file, for reading
        Write,     // created if missing, truncated once the lock is held
        ReadWrite, // created if missing, content kept
        Append,    // created if missing, every write goes to the end
    };

    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Closes what this object held, then opens and locks `path`. False when every attempt failed:
    // Error() tells why (see IsSharingViolation, IsNotFound).
    bool Open(const QString& path, Mode mode, const OpenRetry& retry = {});
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const QString& Path() const { return m_path; }
    int Attempts() const { return m_attempts; } // tries the last Open needed

    // Reads up to `size` bytes, fewer only at the end of the file; -1 on failure.
    qint64 Read(void* data, qint64 size);
    QByteArray ReadAll(); // from the current position; empty with Error() set on failure
    // Writes all bytes; false (Error() set) when not all could be written.
    bool Write(const void* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    bool Seek(qint64 position);
    qint64 Size() const; // -1 on failure
    bool Sync();         // flushes the content to the disk
    // Replaces the whole content atomically (see above); afterwards the position is at the end.
    bool ReplaceContent(const QByteArray& bytes);

    // errno of the last failure, 0 after success. A sharing violation is EWOULDBLOCK.
    int Error() const { return m_error; }
    bool IsSharingViolation() const;
    bool IsNotFound() const;
    // ErrnoText of Error(); a sharing violation reads "The file is in use by another process.
    // (errno=11)" rather than the system's "Resource temporarily unavailable".
    QString ErrorText() const;

private:
    int openOnce(const QByteArray& name, Mode mode);
    bool fail(int error);

    QString m_path;
    Mode m_mode = Mode::Read;
    int m_fd = -1;
    int m_error = 0;
    int m_attempts = 0;
};

} // namespace tv
