#include "platform/WriteBack.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace tv {

void StartWriteBack(QFileDevice& file)
{
#ifdef Q_OS_LINUX
    // Offset 0, length 0: every dirty page up to the end. SYNC_FILE_RANGE_WRITE queues the writes
    // and returns; the final fsync still waits for them, so nothing is promised early.
    if (const int fd = file.handle(); fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
#endif
}

} // namespace tv
