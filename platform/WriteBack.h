#pragma once
// Starts writing to disk what an open file holds so far, without waiting for it. A safe save ends
// with a flush to disk; a long stream that started the write-back as it went finds little left to
// wait for then. Only a hint: nothing happens where the system has no such call.

#include <QFileDevice>

namespace tv {

void StartWriteBack(QFileDevice& file);

} // namespace tv
