#include "platform/ExclusiveFile.h"

#include "platform/ErrnoText.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <climits>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The lock was taken on a file that no longer carries the name (replaced or removed meanwhile).
constexpr int kStaleFile = INT_MIN;

int openFlags(ExclusiveFile::Mode mode)
{
    constexpr int common = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
    case ExclusiveFile::Mode::Read:
        return common | O_RDONLY;
    case ExclusiveFile::Mode::Write:
        return common | O_WRONLY | O_CREAT; // truncated only once locked: never under another's feet
    case ExclusiveFile::Mode::ReadWrite:
        return common | O_RDWR | O_CREAT;
    case ExclusiveFile::Mode::Append:
        return common | O_WRONLY | O_CREAT | O_APPEND;
    }
    return common | O_RDONLY;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void closeQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

} // namespace

ExclusiveFile::~ExclusiveFile()
{
    Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_mode(other.m_mode), m_fd(std::exchange(other.m_fd, -1)),
      m_error(other.m_error), m_attempts(other.m_attempts)
{}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_path = std::move(other.m_path);
        m_mode = other.m_mode;
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_attempts = other.m_attempts;
    }
    return *this;
}

// One try: open, lock without blocking, and check that the locked file still carries the name.
// Returns the descriptor, or -errno, or kStaleFile.
int ExclusiveFile::openOnce(const QByteArray& name, Mode mode)
{
    const int fd = ::open(name.constData(), openFlags(mode), 0600);
    if (fd < 0) return -errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return -(error == EAGAIN ? EWOULDBLOCK : error);
    }
    struct stat held = {};
    struct stat named = {};
    if (::fstat(fd, &held) != 0 || ::stat(name.constData(), &named) != 0 || !sameFile(held, named)) {
        ::close(fd);
        return kStaleFile;
    }
    if (mode == Mode::Write && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

bool ExclusiveFile::Open(const QString& path, Mode mode, const OpenRetry& retry)
{
    Close();
    m_path = path;
    m_mode = mode;
    m_attempts = 0;
    const QByteArray name = QFile::encodeName(path);
    const int attempts = retry.attempts < 1 ? 1 : retry.attempts;
    int error = 0;
    while (m_attempts < attempts) {
        ++m_attempts;
        const int result = openOnce(name, mode);
        if (result >= 0) {
            m_fd = result;
            m_error = 0;
            return true;
        }
        if (result == kStaleFile) {
            // Lost a race with another party's replace or removal: look at the name again at once.
            error = EWOULDBLOCK;
            continue;
        }
        error = -result;
        if (error == ENOENT) break;
        if (error == EWOULDBLOCK && m_attempts < attempts) {
            if (retry.onSharingViolation) retry.onSharingViolation(m_attempts);
            if (retry.wait.count() > 0) QThread::msleep(static_cast<unsigned long>(retry.wait.count()));
        }
    }
    return fail(error);
}

void ExclusiveFile::Close()
{
    closeQuietly(std::exchange(m_fd, -1));
}

bool ExclusiveFile::fail(int error)
{
    m_error = error;
    return false;
}

qint64 ExclusiveFile::Read(void* data, qint64 size)
{
    if (m_fd < 0) {
        fail(EBADF);
        return -1;
    }
    auto* bytes = static_cast<char*>(data);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, bytes + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    m_error = 0;
    return done;
}

QByteArray ExclusiveFile::ReadAll()
{
    QByteArray all;
    char chunk[16384];
    for (;;) {
        const qint64 n = Read(chunk, sizeof chunk);
        if (n < 0) return {};
        all.append(chunk, n);
        if (n < qint64(sizeof chunk)) return all;
    }
}

bool ExclusiveFile::Write(const void* data, qint64 size)
{
    if (m_fd < 0) return fail(EBADF);
    const auto* bytes = static_cast<const char*>(data);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, bytes + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += n;
    }
    m_error = 0;
    return true;
}

bool ExclusiveFile::Seek(qint64 position)
{
    if (m_fd < 0) return fail(EBADF);
    if (::lseek(m_fd, position, SEEK_SET) < 0) return fail(errno);
    return true;
}

qint64 ExclusiveFile::Size() const
{
    struct stat info = {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) return -1;
    return info.st_size;
}

bool ExclusiveFile::Sync()
{
    if (m_fd < 0) return fail(EBADF);
    if (::fsync(m_fd) != 0) return fail(errno);
    return true;
}

bool ExclusiveFile::ReplaceContent(const QByteArray& bytes)
{
    if (m_fd < 0) return fail(EBADF);
    const QFileInfo target(m_path);
    // A writer killed half way leaves its temporary file. Nobody else can be writing one for this
    // target while we hold its lock, so every one found now is such a leftover.
    QDir folderOfTarget = target.absoluteDir();
    const QStringList leftovers =
        folderOfTarget.entryList({target.fileName() + u".tmp-??????"_s}, QDir::Files | QDir::Hidden);
    for (const QString& leftover : leftovers)
        folderOfTarget.remove(leftover);
    QByteArray tempName =
        QFile::encodeName(target.absolutePath() + u'/' + target.fileName() + u".tmp-XXXXXX"_s);
    const int temp = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (temp < 0) return fail(errno);
    auto abandon = [&](int error) {
        ::unlink(tempName.constData());
        ::close(temp);
        return fail(error);
    };
    // Locked before it gets the name, so nobody can take the new file from under us.
    if (::flock(temp, LOCK_EX | LOCK_NB) != 0) return abandon(errno);
    struct stat old = {};
    if (::fstat(m_fd, &old) == 0) ::fchmod(temp, old.st_mode & 0777);

    const int held = std::exchange(m_fd, temp);
    const bool written = Write(bytes) && Sync();
    m_fd = held;
    if (!written) return abandon(m_error);
    if (::rename(tempName.constData(), QFile::encodeName(m_path).constData()) != 0) return abandon(errno);

    // The rename itself must reach the disk too, or a crash could bring the old name back.
    const int folder =
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (m_mode == Mode::Append) ::fcntl(temp, F_SETFL, ::fcntl(temp, F_GETFL) | O_APPEND);
    ::close(held); // parties waiting on the old file wake, see it was replaced, and open the new one
    m_fd = temp;
    m_error = 0;
    return true;
}

bool ExclusiveFile::IsSharingViolation() const
{
    return m_error == EWOULDBLOCK;
}

bool ExclusiveFile::IsNotFound() const
{
    return m_error == ENOENT;
}

QString ExclusiveFile::ErrorText() const
{
    if (m_error == EWOULDBLOCK) return u"The file is in use by another process. (errno=%1)"_s.arg(m_error);
    return ErrnoText(m_error);
}

} // namespace tv
