#pragma once
// How long the user has not touched keyboard or mouse: the automatic reply switches itself on after
// a number of idle minutes and off again at the first input.
//
// On X11 the X screen-saver extension (libXss) answers. Where no source exists (no X display, a
// Wayland session without X, a build without libXss) IdleTime() gives nothing and the automatic
// switch-on simply never happens. Tests install a fake with SetIdleMonitor.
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

// The process-wide monitor: the X11 one, created on first use.
IdleMonitor& idleMonitor();
// Replaces it (tests); nullptr goes back to the system's.
void SetIdleMonitor(std::unique_ptr<IdleMonitor> monitor);

} // namespace tv
