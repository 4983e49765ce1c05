#pragma once
// Starting other programs and opening files or web pages with the desktop's default handler.
//
// Nothing here goes through a shell: the program gets its arguments as a list, each one arrives as
// one argument, and no character in them (spaces, quotes, ";", "$(...)") has any meaning. Started
// programs run detached: they outlive us and we never wait for them. Our own descriptors are all
// close-on-exec, so a started program holds none of our locks.

#include <QString>
#include <QStringList>
#include <functional>

namespace tv {

// Where started programs write: their standard output and error are appended to the file this names
// at the moment of the start (the program log), or go nowhere when it names none; never to the
// terminal we were started from. Set once at start-up, before any program is started.
void SetStartedProgramOutput(std::function<QString()> file);

// Starts `program` (a path, or a name looked up in PATH) with `arguments`. False when it could not be
// started; then *error (when given) says why.
bool StartProgram(const QString& program, const QStringList& arguments, QString* error = nullptr,
                  qint64* pid = nullptr);

// Opens a file or a URL with the desktop's default handler: runs the opener ("xdg-open", or the
// program named by the environment variable TELLVANE_OPENER) with it as the only argument. A text
// without a URL scheme is a local path and is passed as an absolute path, so that a name such as
// "--help" can never read as an option of the opener.
bool OpenWithDefaultHandler(const QString& pathOrUrl, QString* error = nullptr);

// The opener program OpenWithDefaultHandler runs, and the argument it would pass.
QString OpenerProgram();
QString OpenerArgument(const QString& pathOrUrl);

} // namespace tv
