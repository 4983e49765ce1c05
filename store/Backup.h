#pragma once
// The backup step of SaveAll: before the lists are written, the files of the current phone's
// device folder are copied into five rotating folders, and into a dated snapshot when the store
// has lost many messages since a reference point.
//
//   <data folder>/Backup/Folder1 .. Folder5      Folder1 the newest copy, Folder5 the oldest
//   <data folder>/Backup/yyyyMMdd hhmm           snapshot taken when the store has shrunk
//
// Nothing here is ever read back or deleted: the folders are for the user to recover from by
// hand. No failure is reported or stops the save. The one exception: temporary files of saves that
// were killed half way, which nobody else would ever remove, go from the device folder.

#include <QDateTime>
#include <QString>
#include <atomic>

namespace tv {

// The sum of the inbox and sent record counts at a moment the store is known to be whole: after
// the start-up load, after a switch to another phone, after the save that follows a lost link.
std::atomic<int>& backupBaseline();

// More than this many messages fewer than at the reference point takes a dated snapshot.
inline constexpr int kSnapshotLoss = 50;

// Copies every file directly in `source` into `target`, replacing files of the same name; folders
// and the temporary files of saves ("*.tmp-XXXXXX") are passed over, files the target alone has
// stay. Both folders are created when missing.
void CopyFolderFiles(const QString& source, const QString& target);

// The step for the current phone (CurDeviceID of the settings) and data folder; `currentCount` is
// the inbox and sent record count now.
void BackupStep(int currentCount);
// The same with everything given, for tests.
void BackupStep(const QString& dataFolder, const QString& deviceFolder, const QString& deviceId, int baseline,
                int currentCount, const QDateTime& now);

} // namespace tv
