#include "store/Backup.h"

#include "core/Settings.h"
#include "platform/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {

std::atomic<int>& backupBaseline()
{
    static std::atomic<int> baseline{0};
    return baseline;
}

namespace {

// "<list>.dat.tmp-XXXXXX": the temporary file of a save (platform/ExclusiveFile.h).
bool isSaveTemporary(const QString& name)
{
    static const QRegularExpression pattern(u"\\.tmp-[A-Za-z0-9]{6}$"_s);
    return pattern.match(name).hasMatch();
}

// A save holds its temporary file locked until the rename; one nobody holds was left by a save that
// was killed, and no later save of that list may come to remove it.
void removeLeftoverTemporaries(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!isSaveTemporary(entry.fileName())) continue;
        const QByteArray path = QFile::encodeName(entry.filePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.constData());
        ::close(fd);
    }
}

bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(kChunk);
        if (chunk.isEmpty() || chunk != fb.read(kChunk)) return false;
    }
    return fb.atEnd();
}

QStringList backedUpNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeIf([](const QString& name) { return isSaveTemporary(name); });
    return names;
}

// The device folder holds exactly what `generation` holds: a new generation would only push an older
// state out. Compared by content: every save rewrites the lists, changed or not.
bool unchangedSince(const QString& deviceFolder, const QString& generation)
{
    if (!QFileInfo(generation).isDir()) return false;
    const QStringList names = backedUpNames(deviceFolder);
    if (names != backedUpNames(generation)) return false;
    for (const QString& name : names)
        if (!sameContent(deviceFolder + u'/' + name, generation + u'/' + name)) return false;
    return true;
}

} // namespace

void CopyFolderFiles(const QString& source, const QString& target)
{
    QDir().mkpath(source);
    QDir().mkpath(target);
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (isSaveTemporary(entry.fileName())) continue;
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
    removeLeftoverTemporaries(deviceFolder);
    if (baseline - currentCount > kSnapshotLoss) {
        const QString snapshot = root + u'/' + now.toString(u"yyyyMMdd hhmm"_s);
        CopyFolderFiles(deviceFolder, snapshot);
    }
    auto generation = [&root](int h) { return root + u"/Folder"_s + QString::number(h); };
    if (unchangedSince(deviceFolder, generation(1))) return;
    // Rotated by renaming: the folders move down one place, only the new Folder1 is copied.
    QDir(generation(5)).removeRecursively();
    for (int h = 4; h >= 1; --h) {
        if (!QFileInfo(generation(h)).isDir()) continue;
        if (std::rename(QFile::encodeName(generation(h)).constData(),
                        QFile::encodeName(generation(h + 1)).constData()) != 0)
            CopyFolderFiles(generation(h), generation(h + 1)); // the older place could not be freed
    }
    CopyFolderFiles(deviceFolder, generation(1));
}

void BackupStep(int currentCount)
{
    const QString deviceId = currentSettings().CurDeviceID;
    BackupStep(paths().dataFolder, paths().deviceFolder(deviceId), deviceId, backupBaseline().load(),
               currentCount, QDateTime::currentDateTime());
}

} // namespace tv
