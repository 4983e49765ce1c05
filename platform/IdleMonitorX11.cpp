/*
 * Opens its own X connection at construction when DISPLAY is set and allocates an XScreenSaverInfo
 * only when that display offers the extension; IdleTime then asks for the idle time of the default
 * screen's root window. Without TELLVANE_HAVE_XSS the body compiles to nothing and IdleTime always
 * answers nothing.
 */
#include "platform/IdleMonitorX11.h"

#include <cstdlib>

#if TELLVANE_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace tv {

X11IdleMonitor::X11IdleMonitor()
{
#if TELLVANE_HAVE_XSS
    const char* name = std::getenv("DISPLAY");
    // XOpenDisplay(nullptr) reads DISPLAY itself; checking first avoids a connection attempt when
    // it is unset or empty.
    if (!name || !*name) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // The display is kept even without the extension, so the destructor still closes it;
    // IsAvailable looks only at m_info.
    m_display = display;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(display, &event, &error)) m_info = XScreenSaverAllocInfo();
#endif
}

X11IdleMonitor::~X11IdleMonitor()
{
#if TELLVANE_HAVE_XSS
    if (m_info) XFree(m_info);
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
#endif
}

std::optional<std::chrono::milliseconds> X11IdleMonitor::IdleTime()
{
#if TELLVANE_HAVE_XSS
    if (!m_info) return std::nullopt;
    auto* display = static_cast<Display*>(m_display);
    auto* info = static_cast<XScreenSaverInfo*>(m_info);
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) return std::nullopt;
    // The extension reports idle as milliseconds since the last input.
    return std::chrono::milliseconds(info->idle);
#else
    return std::nullopt;
#endif
}

} // namespace tv
