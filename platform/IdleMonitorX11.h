#pragma once
// The idle time from the X screen-saver extension (libXss) on a connection of our own: the
// toolkit's may be Wayland, or none (headless). Without an X display, without the extension or in a
// build without libXss it answers nothing.

#include "platform/IdleMonitor.h"

namespace tv {

class X11IdleMonitor final : public IdleMonitor {
public:
    X11IdleMonitor();
    ~X11IdleMonitor() override;
    X11IdleMonitor(const X11IdleMonitor&) = delete;
    X11IdleMonitor& operator=(const X11IdleMonitor&) = delete;

    // The display answered and offers the extension.
    bool IsAvailable() const { return m_info != nullptr; }
    std::optional<std::chrono::milliseconds> IdleTime() override;

private:
    void* m_display = nullptr; // Display*, kept out of this header with the X headers' macros
    void* m_info = nullptr;    // XScreenSaverInfo*
};

} // namespace tv
