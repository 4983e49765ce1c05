/*
 * StartProgram starts a detached QProcess with standard input from the null device and output and
 * errors appended to the file named by the callback set through SetStartedProgramOutput, which is
 * asked anew at each start. OpenWithDefaultHandler picks the opener from the environment and turns
 * text without a URL scheme into an absolute path before starting it.
 */
#include "platform/Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

std::function<QString()>& startedProgramOutput()
{
    // Empty until SetStartedProgramOutput; once set, every start calls it.
    static std::function<QString()> file;
    return file;
}

} // namespace

void SetStartedProgramOutput(std::function<QString()> file)
{
    startedProgramOutput() = std::move(file);
}

bool StartProgram(const QString& program, const QStringList& arguments, QString* error, qint64* pid)
{
    if (program.isEmpty()) {
        if (error) *error = u"No program given"_s;
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const auto& outputFile = startedProgramOutput();
    QString output = outputFile ? outputFile() : QString();
    // No callback, or a callback that names no file, both send output to the null device.
    if (output.isEmpty()) output = QProcess::nullDevice();
    // Append mode keeps several programs from truncating each other's lines in a shared log.
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    // startDetached uses the program, arguments and files set above and writes the process id when
    // pid is not null.
    if (process.startDetached(pid)) return true;
    if (error) *error = process.errorString();
    return false;
}

QString OpenerProgram()
{
    const QString configured = qEnvironmentVariable("TELLVANE_OPENER");
    // An unset or empty variable gives xdg-open.
    return configured.isEmpty() ? u"xdg-open"_s : configured;
}

QString OpenerArgument(const QString& pathOrUrl)
{
    // A scheme of two letters or more: "https:", "mailto:", "file:". A single letter would be a
    // Windows drive, which never reaches us as a URL.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]+:"_s);
    // "mailto:x" passes unchanged; "C:\dir" does not match; "--help" becomes "<current
    // directory>/--help".
    if (scheme.match(pathOrUrl).hasMatch()) return pathOrUrl;
    return QFileInfo(pathOrUrl).absoluteFilePath();
}

bool OpenWithDefaultHandler(const QString& pathOrUrl, QString* error)
{
    if (pathOrUrl.isEmpty()) {
        if (error) *error = u"Nothing to open"_s;
        return false;
    }
    return StartProgram(OpenerProgram(), {OpenerArgument(pathOrUrl)}, error);
}

} // namespace tv
