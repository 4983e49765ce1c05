#pragma once
// A full synchronisation that a crash must not forget. An import changes the phone behind the local
// store's back and relies on the next full run to bring the changes in; killed half way, the program
// would start again believing the store in step. So the import marks the run due on disk
// ("fullsync.due" in the phone's device folder, flushed before the phone is touched), start-up makes
// a marked run due whatever SyncConnect says, and only a full run that reached its end removes the
// mark. A run the user cancels leaves it: the store is still out of step.
//
// Threads: any; the file is the only state.

#include <QString>

namespace tv {

// Sets syncState to 0 and writes the mark for `deviceId` (the current phone when empty). False when
// the mark cannot be written (the run is due all the same for this session).
bool MarkFullSyncDue(const QString& deviceId = {});
// True when `deviceId` (the current phone when empty) has the mark.
bool FullSyncMarked(const QString& deviceId = {});
// Removes the mark of the current phone.
void ClearFullSyncDue();

} // namespace tv
