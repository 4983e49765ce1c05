#pragma once
// Helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace tv::test {

// A fresh data folder that is removed again when the object goes.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Makes `dir` the process's installation: its data folder (given on the command line, so the
// profile lives in it too) and its program folder.
void UseInstallation(const TempFolder& dir);

// The folder of the built programs (the build tree's bin folder).
QString binFolder();

// Waits, dispatching Qt events, until `done` holds or the time-out passes; true when it held.
// For conditions that another thread or process brings about: it never replaces a handshake.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace tv::test
