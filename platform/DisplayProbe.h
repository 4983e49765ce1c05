#pragma once
// Whether the windowing system the GUI would use can be reached, asked before the GUI application
// object exists: Qt ends the process with an abort when it cannot open its display, which would
// leave a crash report for what is only a shell without a desktop (an SSH session).
//
// Qt's own choice is followed: QT_QPA_PLATFORM when set ("xcb", "wayland..."; platforms that need
// no display server, such as "offscreen", always count as reachable), else Wayland when its socket
// answers, else X11 through DISPLAY.

#include <QString>

namespace tv {

struct DisplayProbeResult {
    bool reachable = false;
    QString reason; // when not reachable: what was tried, for a one-line message
};

DisplayProbeResult ProbeDisplay();

} // namespace tv
