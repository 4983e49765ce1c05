#pragma once
// The main window's frame: status bar, tray icon, hiding instead of closing, the jump commands.
// The main view and the ribbon fill it in later; until then the client area shows the link state.

#include "app/shell/Screen.h"

#include <QLabel>
#include <QMainWindow>

namespace tv {

class MainController;
class StatusPanes;
class TrayIcon;

class MainWindow : public QMainWindow, public Screen {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window with a Windows show command (the setting StartupMode).
    void ShowWithCommand(int showCommand);
    // Ends the program for good (Exit of the menus).
    void Exit();

    StatusPanes& Status() { return *m_status; }
    TrayIcon& Tray() { return *m_tray; }
    QString LastBalloon() const { return m_lastBalloon; }
    QString LastJumpCommand() const { return m_lastJumpCommand; }

    // Screen
    void SetStatusText(int pane, const QString& text) override;
    void SetBusy(bool busy) override;
    void ShowBalloon(const QString& text) override;
    void SetSyncImage(int imageIndex) override;
    void BringToFront() override;
    void RunJumpCommand(const QString& command) override;
    void ShowMessage(const QString& text) override;
    void ConnectedChanged(bool connected) override;
    void ShowIncomingPopup(const QString& sender, const QString& text) override;
    std::intptr_t HandleViewNotice(Notice& notice) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hideToTray();
    void updateTitle();
    void refreshClientArea();

    StatusPanes* m_status = nullptr;
    TrayIcon* m_tray = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    bool m_exiting = false;
    bool m_tipShownThisRun = false;
    QString m_lastBalloon;
    QString m_lastJumpCommand;
};

} // namespace tv
