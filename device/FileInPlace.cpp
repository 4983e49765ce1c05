#include "device/FileInPlace.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {
namespace {

// Plain system calls: a synchronisation puts hundreds of pictures in place, and Qt's file classes
// cost several calls more per file (a temporary file linked into place, a sync to disk).
bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool readAll(int fd, QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

bool FileHolds(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    QByteArray held;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size()) {
        held.resize(bytes.size());
        if (!readAll(fd, held)) held.clear();
    }
    ::close(fd);
    return held.size() == bytes.size() && held == bytes;
}

bool WriteFileIfChanged(const QString& target, const QByteArray& bytes)
{
    if (FileHolds(target, bytes)) return true;
    // Beside the target, so the move is a rename on one volume. Not synced to disk: a picture lost
    // in a crash comes again with the next synchronisation.
    QByteArray temp = QFile::encodeName(QFileInfo(target).absolutePath()) + "/~tvlXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    if (::close(fd) == 0 && written && ::rename(temp.constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

bool CopyFileIfChanged(const QString& source, const QString& target)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) return false;
    return WriteFileIfChanged(target, bytes);
}

} // namespace tv
