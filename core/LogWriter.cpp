#include "core/LogWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace tv {

LogWriter::LogWriter(QString fileName) : m_fileName(std::move(fileName)) {}

// A new base folder starts a new log there (start-up sets it once; tests set one per case).
void LogWriter::SetBaseFolder(const QString& folder)
{
    QMutexLocker locker(&m_lock);
    if (folder == m_baseFolder)
        return;
    m_baseFolder = folder;
    m_rotationPending = true;
    m_atLineStart = true;
}

void LogWriter::SetProgramFolder(const QString& folder)
{
    QMutexLocker locker(&m_lock);
    m_programFolder = folder;
}

void LogWriter::SetEnabled(bool on)
{
    QMutexLocker locker(&m_lock);
    m_enabled = on;
}

bool LogWriter::IsEnabled() const
{
    QMutexLocker locker(&m_lock);
    return m_enabled;
}

QString LogWriter::Path() const
{
    QMutexLocker locker(&m_lock);
    return m_rotationPending ? QString() : m_path;
}

quint32 LogWriter::LastError() const
{
    QMutexLocker locker(&m_lock);
    return m_lastError;
}

QByteArray LogWriter::Encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Control characters are written as codes too: a text from outside (an SMS body, a number)
        // must not end the line and forge one of its own, nor reach a terminal as a command.
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        if (u <= 0xFF && !control)
            out.append(char(c.unicode()));
        else
            out.append("<U+" + QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0') + '>');
    }
    return out;
}

// Base is the data folder, or the program's folder when there is none. When the logs folder cannot
// be made the log goes straight into the base folder; with no base at all, into the current one.
QString LogWriter::resolvePath() const
{
    const QString base = !m_baseFolder.isEmpty() ? m_baseFolder : m_programFolder;
    if (base.isEmpty())
        return m_fileName;
    const QString logs = QDir(base).filePath(u"logs"_s);
    if (QDir().mkpath(logs))
        return QDir(logs).filePath(m_fileName);
    return QDir(base).filePath(m_fileName);
}

void LogWriter::Write(const QString& text, bool endLine)
{
    QMutexLocker locker(&m_lock);
    if (!m_enabled)
        return;
    if (m_rotationPending) {
        m_path = resolvePath();
        const QString backup = m_path.left(m_path.lastIndexOf(u'.')) + u".bak"_s;
        if (QFile::exists(m_path)) {
            QFile::remove(backup);
            QFile::copy(m_path, backup);
        }
        QFile fresh(m_path);
        if (!fresh.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_lastError = quint32(errno);
            return;
        }
        fresh.close();
        m_rotationPending = false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_lastError = quint32(errno);
        return;
    }
    QByteArray line;
    if (m_atLineStart) {
        line = QDateTime::currentDateTime().toString(u"yy-MM-dd HH:mm:ss "_s).toLatin1();
        m_atLineStart = false;
    }
    line += Encode(text);
    if (endLine) {
        line += "\r\n";
        m_atLineStart = true;
    }
    file.write(line);
}

void LogWriter::WriteNumber(int value) { Write(QString::number(value), true); }

LogWriter& Log()
{
    static LogWriter log;
    return log;
}

} // namespace tv
