#pragma once
// The backup step of SaveAll: before the lists are written, the files of the current phone's
// device folder are copied into five rotating folders, and into a dated snapshot when the store
// has lost many messages since a reference point. The folders rotate by renaming (Folder5 goes,
// Folder4 becomes Folder5, ..., and only the new Folder1 is copied); while the device folder holds
// exactly what Folder1 holds, no generation is taken, so that repeated saves keep the history.
//
//   <data folder>/Backup/Folder1 .. Folder5      Folder1 the newest copy, Folder5 the oldest
//   <data folder>/Backup/yyyyMMdd hhmm           snapshot taken when the store has shrunk
//
// Nothing here is ever read back: the folders are for the user to recover from by hand. No failure
// is reported or stops the save. Deleted are only the oldest generation when a new one is taken, and
// temporary files of saves that were killed half way, which nobody else would ever remove.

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
