#pragma once
// How long the user has not touched keyboard or mouse: the automatic reply switches itself on after
// a number of idle minutes and off again at the first input.
//
// The source is chosen once, at first use: in a Wayland session the desktop's D-Bus services
// (IdleMonitorDBus.h); otherwise the X screen-saver extension (IdleMonitorX11.h) when the X display
// offers it, else the D-Bus services as well. Where nothing answers IdleTime() gives nothing and the
// automatic switch-on simply never happens. Tests install a fake with SetIdleMonitor.
//
// Threads: the main thread only.

#include <chrono>
#include <memory>
#include <optional>

namespace tv {

class IdleMonitor {
public:
    virtual ~IdleMonitor() = default;
    // Time since the last keyboard or mouse input anywhere on the desktop; empty when unknown.
    virtual std::optional<std::chrono::milliseconds> IdleTime() = 0;
};

// The process-wide monitor: the system's, chosen and created on first use.
IdleMonitor& idleMonitor();
// Replaces it (tests); nullptr goes back to the system's, chosen anew.
void SetIdleMonitor(std::unique_ptr<IdleMonitor> monitor);

// True in a Wayland session (WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland). There the X display, if
// any, belongs to XWayland and sees only the input of X programs.
bool IsWaylandSession();

} // namespace tv
