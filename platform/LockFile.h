#pragma once
// A lock file that says "this state lasts while I live": the single-instance lock "test.lck" and the
// connected lock "enable.lck" of the data folder.
//
// Acquire creates the file if missing (mode 0600) and takes an exclusive, non-blocking advisory lock
// on it. The lock belongs to this object's open file: it is released by Release, by the destructor,
// and by the system when the process dies, so a crashed program never leaves a stale lock behind.
// A second LockFile on the same path fails to acquire it, in this process as in any other.
//
// The lock is a Linux open-file-description lock (fcntl F_OFD_SETLK): it behaves like flock (per open
// file, released on close or death) and, unlike flock, can be tested without taking it. IsLocked
// therefore never disturbs the holder: a probe that briefly took the lock could make the running
// program's own Acquire fail at that very moment.
//
// The descriptor is close-on-exec, so a program we launch never inherits the lock.

#include <QString>
#include <QStringView>

namespace tv {

inline constexpr QStringView kSingleInstanceLockName = u"test.lck";
inline constexpr QStringView kConnectedLockName = u"enable.lck";

class LockFile {
public:
    explicit LockFile(QString path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // True when the lock is held (also when it already was). False when another holder has it
    // (LastError() is EWOULDBLOCK) or the file cannot be opened (the open's errno).
    bool Acquire();
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    const QString& Path() const { return m_path; }
    int LastError() const { return m_error; }
    QString LastErrorText() const;

    // True when some open file (of this or another process) holds the lock on `path`. A missing file
    // is not locked; the probe never creates the file and never takes the lock.
    static bool IsLocked(const QString& path);

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace tv
