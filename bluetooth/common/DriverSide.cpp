/*
 * Helpers for the C edge: returned pointers live in caller-owned QString slots, UTF-16 input
 * becomes QString, and dladdr finds the library's folder to place the log.
 */
#include "bluetooth/common/DriverSide.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace blue {

const char16_t* Returned(QString& slot, const QString& text)
{
    slot = text;
    // The pointer points into the slot's own buffer, so it lasts only until the slot is assigned
    // again.
    return reinterpret_cast<const char16_t*>(slot.utf16());
}

QString FromWide(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

QString LibraryFolder(const void* anyFunction)
{
    Dl_info info{};
    if (::dladdr(anyFunction, &info) == 0 || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

void PlaceLog(DriverLog& log, const QString& folder, const void* anyFunction)
{
    // The log writer keeps its file in "<base>/logs": the program hands us its logs folder itself.
    QString logs = folder.isEmpty() ? LibraryFolder(anyFunction) + QStringLiteral("/logs") : folder;
    QFileInfo info(logs);
    // Example: "/a/logs" becomes the base "/a", because the log adds "logs" itself and writes into
    // "/a/logs".
    if (info.fileName() == QStringLiteral("logs"))
        log.SetBaseFolder(info.absolutePath());
    else
        log.SetBaseFolder(logs);
}

} // namespace blue
