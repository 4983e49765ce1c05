/*
 * Works out the process's data folder and program folder from the command line, the environment
 * and the standard locations, and keeps one process-wide copy of the result. resolve looks at
 * --data-dir, then TELLVANE_DATA_DIR, then the user's generic data location, and creates the
 * chosen folder with its "logs" subfolder. The program folder comes from --resource-dir, then
 * TELLVANE_RESOURCE_DIR, then a search next to the executable. paths() and setPaths() share
 * g_paths, so setPaths must run before any reader.
 */
#include "platform/DataPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

DataPaths g_paths;

// Creates the folder if missing and makes a folder created here private to the user. A folder that
// exists keeps its rights: the user may have named a folder that others share on purpose.
bool makePrivateFolder(const QString& path)
{
    // An existing folder is accepted as it is, with its permissions untouched.
    if (QFileInfo(path).isDir()) return true;
    if (!QDir().mkpath(path))
        return false;
    // Only the last folder gets owner-only rights; parents that mkpath created keep the default
    // ones. A failure here is ignored.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString defaultProgramFolder()
{
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    // The build-tree layout, with "html" next to the executable.
    if (QDir(exeDir + u"/html"_s).exists())
        return withSlash(exeDir);
    const QString installed = QDir(exeDir).absoluteFilePath(QStringLiteral(TELLVANE_RESOURCES_FROM_BIN));
    if (QDir(installed + u"/html"_s).exists())
        return withSlash(QDir::cleanPath(installed));
    // Neither layout has "html": the executable's folder is still used.
    return withSlash(exeDir);
}

} // namespace

QString optionValue(const QStringList& arguments, const QString& name)
{
    const QString flag = u"--"_s + name;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A bare "--name" at the end of the list has no value and is skipped. The first match
        // wins.
        if (a == flag && i + 1 < arguments.size())
            return arguments.at(i + 1);
        // Example: name "data-dir" and "--data-dir=/x" gives "/x"; "--data-dir=" gives an empty
        // string, which resolve treats like no option.
        if (a.startsWith(flag + u'='))
            return a.mid(flag.size() + 1);
    }
    return {};
}

DataPaths DataPaths::resolve(const QStringList& arguments)
{
    DataPaths p;
    QString data = optionValue(arguments, u"data-dir"_s);
    if (data.isEmpty())
        data = qEnvironmentVariable("TELLVANE_DATA_DIR");
    if (!data.isEmpty()) {
        p.dataFolderGiven = true;
        // A relative folder is taken from the current directory.
        data = QDir(data).absolutePath();
    } else {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Without a writable data location the data folder stays empty.
        data = base.isEmpty() ? QString() : base + u"/Tellvane Free"_s;
    }
    // When creation fails, dataFolder stays empty. A failure to create "logs" is not reported.
    if (!data.isEmpty() && makePrivateFolder(data)) {
        p.dataFolder = QDir::cleanPath(data);
        makePrivateFolder(p.logsFolder());
    }

    QString resources = optionValue(arguments, u"resource-dir"_s);
    if (resources.isEmpty())
        resources = qEnvironmentVariable("TELLVANE_RESOURCE_DIR");
    p.programFolder = resources.isEmpty() ? defaultProgramFolder() : withSlash(QDir(resources).absolutePath());
    return p;
}

const DataPaths& paths() { return g_paths; }
void setPaths(const DataPaths& p) { g_paths = p; }

} // namespace tv
