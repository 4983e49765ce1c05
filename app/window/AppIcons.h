#pragma once
// The program's icons, drawn rather than shipped so that they are sharp at every scale:
// the program icon and the three state pictures of the tray icon.

#include <QIcon>

namespace tv {

enum class AppIcon {
    Program,       // normal: connected, or the window icon
    ConnectedAway, // connected with the automatic reply on
    NewMessage,    // a new message waits
    NotConnected,
};

QIcon appIcon(AppIcon which);

} // namespace tv
