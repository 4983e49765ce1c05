#pragma once
// The main window's frame: the ribbon with every command and its enabling rule, the main view as
// client area, the status bar, the tray icon, hiding instead of closing, the looks, the recent list
// and the jump commands.

#include "app/shell/Screen.h"
#include "ui/ribbon/Commands.h"

#include <QMainWindow>

#include <memory>

class QMenu;

namespace tv {

class IncomingAlerts;
class MainController;
class MainView;
class Ribbon;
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
    MainView& View() { return *m_view; }
    Ribbon& Bar() { return *m_ribbon; }

    // Runs a command as if the user had chosen it; disabled commands do nothing (false).
    bool RunCommand(int command);
    cmd::Context CommandContext() const;
    // Enables every command by its rule.
    void UpdateCommands();
    // The recent list of the application menu from the recent-numbers list.
    void RefreshRecentList();
    // Applies a look (3210-3218) as the Style menu does.
    void ApplyLookCommand(int look);
    int Look() const { return m_look; }
    // The list and folder context menus (built on demand, enabled by the rules).
    QMenu* ListMenu(bool unread);
    QMenu* FolderMenu();
    void SetContextFolder(int folderId) { m_contextFolder = folderId; }
    TrayIcon& Tray() { return *m_tray; }
    IncomingAlerts& Alerts() { return *m_alerts; }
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
    // The info pane's text as shown: a stale "no device" becomes the forwarded port's.
    QString infoText(const QString& text, bool connected) const;
    void ShowIncomingPopup(const QString& sender, const QString& text) override;
    void StartUsb() override;
    void AskPairing(const QString& id) override;
    std::intptr_t HandleViewNotice(Notice& notice) override;
    void Started(bool firstStart) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void hideToTray();
    void updateTitle();
    void refreshClientArea();
    void runDelete();
    void runMarkRead(bool read);
    void runPrint(bool preview);
    void runSendWindow(int command);
    void popupAction(const Notice& notice);
    void installAccelerators();

    StatusPanes* m_status = nullptr;
    TrayIcon* m_tray = nullptr;
    Ribbon* m_ribbon = nullptr;
    MainView* m_view = nullptr;
    std::unique_ptr<IncomingAlerts> m_alerts;
    QMenu* m_listMenu[2] = {nullptr, nullptr};
    QMenu* m_folderMenu = nullptr;
    int m_look = 3215;
    bool m_firstLook = true;
    int m_contextFolder = 0;
    bool m_exiting = false;
    bool m_tipShownThisRun = false;
    QString m_lastBalloon;
    QString m_lastJumpCommand;
};

} // namespace tv
