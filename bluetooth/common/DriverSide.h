#pragma once
// What every driver library needs at its C edge: the storage that returned pointers point into, the
// log file of the library, and where the library itself lies.

#include "bluetooth/common/DriverLog.h"

#include <QByteArray>
#include <QString>

namespace blue {

// Storage a returned pointer points into: one per export and calling thread, valid until that
// thread calls the same export again.
const char16_t* Returned(QString& slot, const QString& text);

QString FromWide(const char16_t* text);

// The folder of the shared library that holds `anyFunction`.
QString LibraryFolder(const void* anyFunction);

// Points `log` at "<folder>/<fileName>"; an empty folder means the library's folder + "/logs".
void PlaceLog(DriverLog& log, const QString& folder, const void* anyFunction);

} // namespace blue
