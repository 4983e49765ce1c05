#pragma once
// What the main controller needs from a screen. The main window implements it with widgets; without
// a screen (`--headless`) every call is written to the program log instead.

#include "core/Notices.h"

#include <QString>

namespace tv {

class Screen {
public:
    virtual ~Screen() = default;
    // Status bar: pane 1 is the information field, 2 the message count, 3 the busy animation,
    // 4 the counter, 5 the link pane.
    virtual void SetStatusText(int pane, const QString& text) = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual void ShowBalloon(const QString& text) = 0;
    virtual void SetSyncImage(int imageIndex) = 0;
    virtual void BringToFront() = 0;
    // "/New" opens a new send window; any other text opens one with that recipient text.
    virtual void RunJumpCommand(const QString& command) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // The link state changed: redraw what shows it.
    virtual void ConnectedChanged(bool connected) = 0;
    // The incoming-message pop-up (only when the setting TrayMessage is on; the caller checks).
    virtual void ShowIncomingPopup(const QString& sender, const QString& text) = 0;
    // USB is chosen at start-up: the window opens the USB start dialog; without one the bridge is
    // checked quietly.
    virtual void StartUsb() = 0;
    // A phone waits to be paired (device/Pairings.h, identifier `id`): the window asks the user;
    // without one the question waits for `tellvanectl pairing`.
    virtual void AskPairing(const QString& id) {}
    // Notifications for the views (list changes, calls, pop-ups); 0 when nothing handles them.
    virtual std::intptr_t HandleViewNotice(Notice& notice) { return 0; }
    // The lists are loaded and the threads run; `firstStart` when the store folder was just created.
    virtual void Started(bool firstStart) {}
};

} // namespace tv
