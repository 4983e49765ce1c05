#pragma once

namespace tv {

class Application;

// The start with a window: settings problems and a crash notice in message boxes, the login prompt,
// the main window and its tray icon, then the shell's run.
int RunWindowed(Application& shell);

} // namespace tv
