/*
 * Records a due full synchronisation as the file fullsync.due in a phone's device folder, and only
 * its existence counts. Each function finds the file through markPath. For an empty argument
 * markPath takes the current device id, and for an id IsUsableDeviceId rejects it yields an empty
 * path, so nothing happens on disk.
 */
#include "sync/FullSyncDue.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QString markPath(const QString& deviceId)
{
    const QString id = deviceId.isEmpty() ? currentSettings().CurDeviceID : deviceId;
    if (!IsUsableDeviceId(id)) return {};
    return paths().deviceFolder(id) + u"/fullsync.due"_s;
}

} // namespace

bool MarkFullSyncDue(const QString& deviceId)
{
    // Reset first, so this session treats the run as due even when the mark is not written.
    linkState().syncState = 0;
    const QString path = markPath(deviceId);
    if (path.isEmpty()) return false;
    if (QFile::exists(path)) return true;
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile flushes to the disk before it renames: the mark is there before the phone changes.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("1\n") == 2 && file.commit();
}

bool FullSyncMarked(const QString& deviceId)
{
    const QString path = markPath(deviceId);
    return !path.isEmpty() && QFile::exists(path);
}

void ClearFullSyncDue()
{
    const QString path = markPath({});
    if (!path.isEmpty()) QFile::remove(path);
}

} // namespace tv
