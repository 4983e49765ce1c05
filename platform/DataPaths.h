#pragma once
// Where Tellvane keeps its files.
//
// Data folder: the user's data location + "/Tellvane Free" (created with its "logs" subfolder,
// readable by the user alone), or the folder given by --data-dir / TELLVANE_DATA_DIR. A folder given
// that way is one whole independent installation: the settings file lives in it too.
// Program folder: the folder of the executable when it holds "html/", else the installed share
// folder; --resource-dir / TELLVANE_RESOURCE_DIR override it. Both are kept with a trailing "/".

#include <QString>
#include <QStringList>

namespace tv {

struct DataPaths {
    QString dataFolder;    // without trailing "/"; empty when it could not be created
    QString programFolder; // with trailing "/"
    bool dataFolderGiven = false; // --data-dir or TELLVANE_DATA_DIR: settings live in the data folder

    QString storeFolder() const { return dataFolder + QStringLiteral("/Folders"); }
    QString deviceFolder(const QString& deviceId) const { return storeFolder() + QLatin1Char('/') + deviceId; }
    QString logsFolder() const { return dataFolder + QStringLiteral("/logs"); }
    QString dataFile(const QString& name) const { return dataFolder + QLatin1Char('/') + name; }

    // Works the folders out from the command line (--data-dir, --resource-dir) and the environment,
    // and creates the data folder and its "logs" subfolder.
    static DataPaths resolve(const QStringList& arguments);
};

// The process-wide paths, set once at start-up before any thread starts.
const DataPaths& paths();
void setPaths(const DataPaths& p);

// The value of an option "--name value" or "--name=value" in an argument list, or a null string.
QString optionValue(const QStringList& arguments, const QString& name);

} // namespace tv
