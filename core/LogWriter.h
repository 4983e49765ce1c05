#pragma once
// The program log: the user's trace of the device link, power and device events and a few list
// updates. A no-op while logging is off. Each run starts a fresh file and keeps the previous run's
// log beside it as ".bak".
//
// File: <base>/logs/<name>.txt, 8-bit text, one line per event:
//   "yy-MM-dd hh:mm:ss " + text + CR LF
// Characters up to U+00FF are written as one byte each; others, and every control character
// (U+0000-U+001F, U+007F-U+009F), as "<U+XXXX>", so that the line stays readable, the write never
// fails because of them, and a text from outside cannot forge a line.

#include <QMutex>
#include <QString>

namespace tv {

class LogWriter {
public:
    explicit LogWriter(QString fileName = QStringLiteral("Tellvane.txt"));

    // The folder that holds "logs/"; set at start-up. When it is empty, the program's folder is used.
    void SetBaseFolder(const QString& folder);
    void SetProgramFolder(const QString& folder);
    void SetEnabled(bool on);
    bool IsEnabled() const;

    void Write(const QString& text, bool endLine = true);
    void WriteNumber(int value);

    // The path of the log file once the first write of this run has worked it out (for tests and
    // the About box); empty before.
    QString Path() const;
    quint32 LastError() const;

    static QByteArray Encode(const QString& text);

private:
    QString resolvePath() const;

    mutable QMutex m_lock;
    QString m_fileName;
    QString m_baseFolder;
    QString m_programFolder;
    QString m_path;
    bool m_rotationPending = true;
    bool m_atLineStart = true;
    bool m_enabled = false;
    quint32 m_lastError = 0;
};

// The process-wide program log.
LogWriter& Log();

} // namespace tv
