#include "platform/IdleMonitor.h"

#include <cstdlib>

#if TELLVANE_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace tv {
namespace {

class XssIdleMonitor final : public IdleMonitor {
public:
    ~XssIdleMonitor() override
    {
#if TELLVANE_HAVE_XSS
        if (m_info) XFree(m_info);
        if (m_display) XCloseDisplay(m_display);
#endif
    }

    std::optional<std::chrono::milliseconds> IdleTime() override
    {
#if TELLVANE_HAVE_XSS
        if (!m_tried) {
            m_tried = true;
            // Our own connection: the toolkit's may be Wayland, or none (headless).
            const char* display = std::getenv("DISPLAY");
            if (display && *display) m_display = XOpenDisplay(nullptr);
            int event = 0, error = 0;
            if (m_display && XScreenSaverQueryExtension(m_display, &event, &error)) m_info = XScreenSaverAllocInfo();
        }
        if (!m_display || !m_info) return std::nullopt;
        if (!XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info)) return std::nullopt;
        return std::chrono::milliseconds(m_info->idle);
#else
        return std::nullopt;
#endif
    }

private:
    bool m_tried = false;
#if TELLVANE_HAVE_XSS
    Display* m_display = nullptr;
    XScreenSaverInfo* m_info = nullptr;
#endif
};

std::unique_ptr<IdleMonitor>& current()
{
    static std::unique_ptr<IdleMonitor> monitor;
    return monitor;
}

} // namespace

IdleMonitor& idleMonitor()
{
    if (!current()) current() = std::make_unique<XssIdleMonitor>();
    return *current();
}

void SetIdleMonitor(std::unique_ptr<IdleMonitor> monitor)
{
    current() = std::move(monitor);
}

} // namespace tv
