#include "store/Backup.h"

#include "core/Settings.h"
#include "platform/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv {

std::atomic<int>& backupBaseline()
{
    static std::atomic<int> baseline{0};
    return baseline;
}

void CopyFolderFiles(const QString& source, const QString& target)
{
    QDir().mkpath(source);
    QDir().mkpath(target);
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString to = target + u'/' + entry.fileName();
        // Copy beside the old copy and rename over it: a copy that fails leaves the old one.
        const QString part = to + u".part"_s;
        QFile::remove(part);
        if (!QFile::copy(entry.filePath(), part)) continue;
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::remove(part);
    }
}

void BackupStep(const QString& dataFolder, const QString& deviceFolder, const QString& deviceId, int baseline,
                int currentCount, const QDateTime& now)
{
    // The identifier names a folder below the store folder; one that could lead elsewhere is no
    // phone of ours.
    if (deviceId.isEmpty() || deviceId == u".."_s || deviceId == u"."_s || deviceId.contains(u'/') ||
        deviceId.contains(u'\\'))
        return;
    const QString root = dataFolder + u"/Backup"_s;
    QDir().mkpath(root);
    if (baseline - currentCount > kSnapshotLoss) {
        const QString snapshot = root + u'/' + now.toString(u"yyyyMMdd hhmm"_s);
        CopyFolderFiles(deviceFolder, snapshot);
    }
    auto generation = [&root](int h) { return root + u"/Folder"_s + QString::number(h); };
    for (int h = 5; h >= 2; --h)
        CopyFolderFiles(generation(h - 1), generation(h));
    CopyFolderFiles(deviceFolder, generation(1));
}

void BackupStep(int currentCount)
{
    const QString deviceId = currentSettings().CurDeviceID;
    BackupStep(paths().dataFolder, paths().deviceFolder(deviceId), deviceId, backupBaseline().load(),
               currentCount, QDateTime::currentDateTime());
}

} // namespace tv
