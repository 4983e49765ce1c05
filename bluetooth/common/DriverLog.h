#pragma once
// The log file of a driver library: the program log's line format and rotation (core/LogWriter.h:
// "<base>/logs/<name>", the previous run's file kept as ".bak"), but the file stays open while the
// log is on. A driver writes several lines per exchange with the phone; opening the file for each
// line cost more than the exchange itself, and even one write per line a good part of it. So the
// lines of one exchange may be held (Write with `now` false) and go to the file together at the
// next Flush or the next line written `now`.

#include <QFile>
#include <QMutex>
#include <QString>
#include <ctime>

namespace blue {

class DriverLog {
public:
    explicit DriverLog(QString fileName) : m_fileName(std::move(fileName)) {}

    // The folder that holds "logs/"; a new folder starts a new file there.
    void SetBaseFolder(const QString& folder);
    void SetEnabled(bool on);
    void Write(const QString& text, bool now = true);
    void Flush();

    // Flushes when the scope ends: every way out of an exchange leaves its lines in the file.
    class FlushAtEnd {
    public:
        explicit FlushAtEnd(DriverLog& log) : m_log(log) {}
        ~FlushAtEnd() { m_log.Flush(); }
        FlushAtEnd(const FlushAtEnd&) = delete;
        FlushAtEnd& operator=(const FlushAtEnd&) = delete;

    private:
        DriverLog& m_log;
    };
    // The file of this run, once the first line was written.
    QString Path() const;

private:
    bool openLocked();
    void flushLocked();

    mutable QMutex m_lock;
    QString m_fileName;
    QString m_baseFolder;
    QFile m_file;
    bool m_enabled = false;
    bool m_rotationPending = true;
    std::time_t m_stampSecond = -1;
    QByteArray m_stamp;
    QByteArray m_held; // lines not yet in the file
};

} // namespace blue
