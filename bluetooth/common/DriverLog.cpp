/*
 * Lines are held in memory under one mutex and written by flushLocked, which opens the file
 * lazily, so a folder change or switching off only closes it. The first open after construction or
 * a folder change rotates: an existing file is renamed to the ".bak" beside it and the new file
 * starts empty.
 */
#include "bluetooth/common/DriverLog.h"

#include "core/LogWriter.h"

#include <QDateTime>
#include <QDir>

using namespace Qt::StringLiterals;

namespace blue {

void DriverLog::SetBaseFolder(const QString& folder)
{
    QMutexLocker locker(&m_lock);
    // The same folder keeps the open file; a new one first flushes the held lines into the old
    // file.
    if (folder == m_baseFolder) return;
    flushLocked();
    m_baseFolder = folder;
    m_file.close();
    m_rotationPending = true;
}

void DriverLog::SetEnabled(bool on)
{
    QMutexLocker locker(&m_lock);
    if (!on) {
        flushLocked();
        m_file.close();
    }
    m_enabled = on;
}

QString DriverLog::Path() const
{
    QMutexLocker locker(&m_lock);
    return m_file.isOpen() ? m_file.fileName() : QString();
}

bool DriverLog::openLocked()
{
    QString path = m_fileName;
    if (!m_baseFolder.isEmpty()) {
        const QString logs = QDir(m_baseFolder).filePath(u"logs"_s);
        // When the logs folder cannot be made, the file goes straight into the base folder.
        path =
            QDir().mkpath(logs) ? QDir(logs).filePath(m_fileName) : QDir(m_baseFolder).filePath(m_fileName);
    }
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    if (m_rotationPending) {
        // Example: "/x/logs/bt.log" gives the backup "/x/logs/bt.bak".
        const QString backup = path.left(path.lastIndexOf(u'.')) + u".bak"_s;
        if (QFile::exists(path)) {
            QFile::remove(backup);
            QFile::rename(path, backup);
        }
        mode |= QIODevice::Truncate;
    }
    m_file.setFileName(path);
    if (!m_file.open(mode)) return false;
    // The rotation flag clears only after a successful open, so a failed open rotates again on the
    // next try.
    m_rotationPending = false;
    return true;
}

void DriverLog::Write(const QString& text, bool now)
{
    QMutexLocker locker(&m_lock);
    if (!m_enabled) return;
    // The stamp has a resolution of one second: format it once per second, not once per line.
    const std::time_t second = std::time(nullptr);
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = QDateTime::fromSecsSinceEpoch(second).toString(u"yy-MM-dd HH:mm:ss "_s).toLatin1();
    }
    m_held += m_stamp + tv::LogWriter::Encode(text) + "\r\n";
    if (now) flushLocked();
}

void DriverLog::Flush()
{
    QMutexLocker locker(&m_lock);
    flushLocked();
}

void DriverLog::flushLocked()
{
    if (m_held.isEmpty()) return;
    // One write: the lines are in the file as soon as it returns, even if the process dies.
    if (m_file.isOpen() || openLocked()) m_file.write(m_held);
    // Held lines are dropped even when the file would not open, so they never pile up.
    m_held.clear();
}

} // namespace blue
