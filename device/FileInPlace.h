#pragma once
// Files received from the phone (contact pictures) put in place whole, and only when they changed.
//
// Every synchronisation fetches every picture again; a picture the phone did not change must leave
// its file as it was (same inode, same time), so that nothing watching the folder sees a change and
// a pass costs no writes for it.

#include <QByteArray>
#include <QString>

namespace tv {

// The file at `path` holds exactly `bytes`.
bool FileHolds(const QString& path, const QByteArray& bytes);

// Puts `bytes` in place of `target`: written beside it and moved over it in one step, so a write
// that breaks off never leaves a half file. A target that already holds these bytes is not touched.
// False when the bytes could not be written (the old file then stays as it was).
bool WriteFileIfChanged(const QString& target, const QByteArray& bytes);

// The same with the bytes of the file `source`; false when it cannot be read.
bool CopyFileIfChanged(const QString& source, const QString& target);

} // namespace tv
