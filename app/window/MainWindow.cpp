#include "app/window/MainWindow.h"

#include "app/Language.h"
#include "app/LinkState.h"
#include "app/LogWriter.h"
#include "app/Settings.h"
#include "app/window/AppIcons.h"
#include "app/window/StatusPanes.h"
#include "app/window/TrayIcon.h"
#include "platform/Launcher.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kMaxTipRuns = 6; // the tip is shown while the counter is at most this
const QString kWebsite = u"https://www.tellvane.example/"_s;

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"mainWindow"_s);
    setWindowIcon(appIcon(AppIcon::Program));
    resize(960, 640);
    m_status = new StatusPanes(statusBar());
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    m_placeholderIcon = new QLabel(client);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    m_placeholder = new QLabel(client);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setObjectName(u"linkState"_s);
    QFont large = m_placeholder->font();
    large.setPointSizeF(large.pointSizeF() * 1.4);
    m_placeholder->setFont(large);
    layout->addStretch(1);
    layout->addWidget(m_placeholderIcon);
    layout->addWidget(m_placeholder);
    layout->addStretch(1);
    setCentralWidget(client);

    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::openRequested, this, &MainWindow::BringToFront);
    connect(m_tray, &TrayIcon::websiteRequested, this, [] { OpenWithDefaultHandler(kWebsite); });
    connect(m_tray, &TrayIcon::exitRequested, this, &MainWindow::Exit);
    connect(m_tray, &TrayIcon::stateChanged, this, [this](bool newMessage) {
        setWindowIcon(appIcon(newMessage ? AppIcon::NewMessage : AppIcon::Program));
    });

    auto profile = openProfile();
    restoreGeometry(profile->value(u"Workspace/Geometry"_s).toByteArray());
    updateTitle();
    refreshClientArea();
    SetStatusText(1, GetText(331));
}

MainWindow::~MainWindow() = default;

void MainWindow::ShowWithCommand(int showCommand)
{
    switch (showCommand) {
    case 0: // SW_HIDE
        break;
    case 2: case 6: case 7: // minimised
        showMinimized();
        break;
    case 3: // maximised
        showMaximized();
        break;
    default:
        show();
        break;
    }
}

void MainWindow::Exit()
{
    m_exiting = true;
    auto profile = openProfile();
    profile->setValue(u"Workspace/Geometry"_s, saveGeometry());
    close();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    event->ignore();
    hideToTray();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && currentSettings().HideMinimized)
        QMetaObject::invokeMethod(this, &MainWindow::hideToTray, Qt::QueuedConnection);
}

// The first hiding of a run tells the user, in at most seven runs, that the program still runs.
void MainWindow::hideToTray()
{
    hide();
    if (m_tipShownThisRun)
        return;
    m_tipShownThisRun = true;
    auto profile = openProfile();
    const int shown = profile->value(u"Balloon/Tip"_s, 0).toInt();
    if (shown <= kMaxTipRuns) {
        ShowBalloon(GetText(206));
        profile->setValue(u"Balloon/Tip"_s, shown + 1);
    }
}

void MainWindow::updateTitle()
{
    const QString device = currentSettings().CurDeviceName;
    setWindowTitle(device.isEmpty() ? u"Tellvane"_s : u"Tellvane - [%1]"_s.arg(device));
}

void MainWindow::refreshClientArea()
{
    const bool connected = linkState().connected;
    const QString device = currentSettings().CurDeviceName;
    m_placeholder->setText(connected ? FormatText1(319, device) : GetText(195));
    m_placeholderIcon->setPixmap(appIcon(connected ? AppIcon::Program : AppIcon::NotConnected).pixmap(96, 96));
}

void MainWindow::SetStatusText(int pane, const QString& text) { m_status->SetText(pane, text); }

void MainWindow::SetBusy(bool busy) { m_status->SetBusy(busy); }

void MainWindow::ShowBalloon(const QString& text)
{
    m_lastBalloon = text;
    if (!m_tray->ShowBalloon(text))
        statusBar()->showMessage(text, 15000);
}

void MainWindow::SetSyncImage(int) {}

void MainWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::RunJumpCommand(const QString& command)
{
    // The send window comes with its own part of the program; until then the command is kept
    // and logged so that nothing handed over is silently lost.
    m_lastJumpCommand = command;
    Log().Write(u"Jump command: "_s + command);
}

void MainWindow::ShowMessage(const QString& text)
{
    QMessageBox::warning(isVisible() ? this : nullptr, u"Tellvane"_s, text);
}

void MainWindow::ConnectedChanged(bool)
{
    refreshClientArea();
    m_tray->RefreshState();
}

void MainWindow::ShowIncomingPopup(const QString& sender, const QString& text)
{
    ShowBalloon(sender + u": "_s + text);
}

std::intptr_t MainWindow::HandleViewNotice(Notice& notice)
{
    if (notice.message == UM_REBUILD_VIEWS) {
        updateTitle();
        refreshClientArea();
    }
    return 0;
}

} // namespace tv
