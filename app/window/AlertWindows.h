#pragma once
// What the windows that come and go by themselves (the new-SMS pop-up, the notification window,
// the call window) need from the desktop: no taskbar or pager button, as they are no windows to
// switch to, and the program's icon where a window manager shows one.

class QWidget;

namespace tv {

// Marks `window` (a top-level tool window) that way. On X11 the window asks for the states
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER each time before it is mapped: a window
// manager drops a window's states when it is hidden, and Qt has no flag for them. Elsewhere only
// the icon is set.
void MakeAlertWindow(QWidget* window);

// Whether `window` asked for the skip states the last time it was shown (on X11).
bool AsksToSkipTaskbar(const QWidget* window);

} // namespace tv
