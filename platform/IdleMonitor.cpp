/*
 * Holds the process-wide idle monitor in a function-local static that idleMonitor() fills on first
 * use and SetIdleMonitor replaces. Outside Wayland an X11IdleMonitor is tried first and kept only
 * when its display offers the screen-saver extension; every other case gets a DBusIdleMonitor.
 */
#include "platform/IdleMonitor.h"

#include "platform/IdleMonitorDBus.h"
#include "platform/IdleMonitorX11.h"

#include <QLoggingCategory>
#include <cstdlib>
#include <cstring>

namespace tv {
namespace {

Q_LOGGING_CATEGORY(lcIdleChoice, "tellvane.platform", QtWarningMsg)

std::unique_ptr<IdleMonitor>& current()
{
    static std::unique_ptr<IdleMonitor> monitor;
    return monitor;
}

std::unique_ptr<IdleMonitor> systemIdleMonitor()
{
    if (!IsWaylandSession()) {
        // When the extension is missing, this object is dropped on return and its destructor
        // closes the display connection it opened.
        auto x11 = std::make_unique<X11IdleMonitor>();
        if (x11->IsAvailable()) {
            qCDebug(lcIdleChoice) << "idle time from the X screen-saver extension";
            return x11;
        }
    }
    qCDebug(lcIdleChoice) << "idle time from the desktop's D-Bus services";
    return std::make_unique<DBusIdleMonitor>();
}

} // namespace

bool IsWaylandSession()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // An empty WAYLAND_DISPLAY does not count, and XDG_SESSION_TYPE must be exactly "wayland".
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

IdleMonitor& idleMonitor()
{
    // After SetIdleMonitor(nullptr) the slot is empty, so the source is chosen anew here; a
    // returned reference dies with the next SetIdleMonitor.
    if (!current()) current() = systemIdleMonitor();
    return *current();
}

void SetIdleMonitor(std::unique_ptr<IdleMonitor> monitor)
{
    current() = std::move(monitor);
}

} // namespace tv
