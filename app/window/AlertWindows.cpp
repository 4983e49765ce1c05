#include "app/window/AlertWindows.h"

#include "app/window/AppIcons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#if TELLVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr const char* kSkipsProperty = "tellvaneSkipsTaskbar";

#if TELLVANE_HAVE_XCB
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

// Adds the skip states to the window's _NET_WM_STATE while it is not mapped; the window manager
// reads them when it maps the window (a mapped window would need a client message instead).
// Qt keeps states it finds there when it adds its own ("above" for a window on top).
bool askToSkip(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || wanted[0] == XCB_ATOM_NONE || wanted[1] == XCB_ATOM_NONE) return false;

    std::vector<xcb_atom_t> states;
    const auto cookie = xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
    }
    for (xcb_atom_t a : wanted)
        if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                        states.data());
    xcb_flush(c);
    return true;
}
#else
bool askToSkip(QWidget*)
{
    return false;
}
#endif

class AlertWindowHints : public QObject {
public:
    explicit AlertWindowHints(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent before the window is mapped, every time it is shown.
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            window->setProperty(kSkipsProperty, askToSkip(window));
        }
        return false;
    }
};

} // namespace

void MakeAlertWindow(QWidget* window)
{
    window->setWindowIcon(appIcon(AppIcon::Program));
    new AlertWindowHints(window);
}

bool AsksToSkipTaskbar(const QWidget* window)
{
    return window->property(kSkipsProperty).toBool();
}

} // namespace tv
