#pragma once
// The screen of `Tellvane --headless`: what would be shown is written to the program log (and the
// user-relevant lines to standard output, so that a terminal or a service log sees them).

#include "app/shell/Screen.h"

namespace tv {

class HeadlessScreen : public Screen {
public:
    void SetStatusText(int pane, const QString& text) override;
    void SetBusy(bool busy) override;
    void ShowBalloon(const QString& text) override;
    void SetSyncImage(int imageIndex) override;
    void BringToFront() override;
    void RunJumpCommand(const QString& command) override;
    void ShowMessage(const QString& text) override;
    void ConnectedChanged(bool connected) override;
    void ShowIncomingPopup(const QString& sender, const QString& text) override;
    void StartUsb() override;
    void AskPairing(const QString& id) override;

private:
    void say(const QString& line);
    QString m_statusText[6];
};

} // namespace tv
