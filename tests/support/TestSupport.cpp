/*
 * Shared helpers for the tests: a self-removing temporary data folder, pointing the data paths at
 * it, finding the built programs, a polling wait, and whole-file reads and writes.
 */
#include "tests/support/TestSupport.h"

#include "platform/DataPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace tv::test {

// With auto-remove set, QTemporaryDir deletes the folder and its contents when the object is
// destroyed.
TempFolder::TempFolder() { m_dir.setAutoRemove(true); }

void UseInstallation(const TempFolder& dir)
{
    DataPaths p;
    p.dataFolder = dir.path();
    p.programFolder = dir.path() + QLatin1Char('/');
    p.dataFolderGiven = true;
    setPaths(p);
}

QString binFolder()
{
    // The environment variable wins when it is set; otherwise the folder of the running test
    // binary is used.
    const QString fromEnv = qEnvironmentVariable("TELLVANE_BIN_DIR");
    return fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnv;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Events are dispatched only when an application object exists, so waitFor also works in
        // tests that create none.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace tv::test
