/*
 * LockFile keeps one descriptor on its path, holding an exclusive open-file-description write lock
 * from Acquire until Release or destruction, so m_fd >= 0 exactly while held. Lock conflicts are
 * recorded as EWOULDBLOCK, other failures as the errno. IsLocked tests with F_OFD_GETLK through a
 * separate read-only descriptor.
 */
#include "platform/LockFile.h"

#include "platform/ErrnoText.h"

#include <QFile>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

struct flock wholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however long the file grows
    return lock;
}

} // namespace

LockFile::LockFile(QString path) : m_path(std::move(path)) {}

LockFile::~LockFile()
{
    Release();
}

bool LockFile::Acquire()
{
    // A repeated Acquire on a held lock succeeds without reopening.
    if (m_fd >= 0) return true;
    const QByteArray name = QFile::encodeName(m_path);
    // Opened for writing because a write lock needs a descriptor open for writing; O_NOFOLLOW
    // makes a symbolic link at the path fail the open.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat info = {};
    // Only a file we own with group or other bits gets narrowed, e.g. 0644 becomes 0600.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600); // an older copy with wider rights: the lock files are the user's alone

    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        // A conflicting lock may be reported as EACCES or EAGAIN; both become EWOULDBLOCK so
        // callers test one value. The descriptor is already closed, so a failed Acquire holds
        // nothing.
        m_error = (error == EACCES || error == EAGAIN) ? EWOULDBLOCK : error;
        return false;
    }
    m_fd = fd;
    // Success clears the error of an earlier failed attempt.
    m_error = 0;
    return true;
}

void LockFile::Release()
{
    if (m_fd < 0) return;
    ::close(m_fd); // closing the last descriptor of the open file drops the lock
    m_fd = -1;
}

QString LockFile::LastErrorText() const
{
    if (m_error == EWOULDBLOCK) return u"The file is locked by another process. (errno=%1)"_s.arg(m_error);
    return ErrnoText(m_error);
}

bool LockFile::IsLocked(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // No O_CREAT, so a missing or unreadable file reads as not locked.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct flock probe = wholeFile(F_WRLCK);
    // GETLK sets l_type to F_UNLCK when the lock could be taken. The probe has its own open file,
    // so even this process's own held lock reports as locked.
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace tv
