#include "app/window/MainWindow.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Settings.h"
#include "app/window/AppIcons.h"
#include "app/window/SplashWindow.h"
#include "app/window/IncomingAlerts.h"
#include "app/window/StatusPanes.h"
#include "app/window/TrayIcon.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "platform/Launcher.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "ui/Translate.h"
#include "ui/dialogs/PairingDialog.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/mainview/FolderTree.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageActions.h"
#include "ui/mainview/MessageModel.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/ribbon/Looks.h"
#include "ui/ribbon/Ribbon.h"
#include "view/HtmlPages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QWindowStateChangeEvent>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kMaxTipRuns = 6; // the tip is shown while the counter is at most this
// "ADB: connected over the forwarded port %1"
constexpr int kForwardedPortText = 33220;

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"mainWindow"_s);
    // Every other window and dialog takes the program's icon from the application.
    QApplication::setWindowIcon(appIcon(AppIcon::Program));
    setWindowIcon(appIcon(AppIcon::Program));
    resize(1024, 700);
    m_status = new StatusPanes(statusBar());

    m_ribbon = new Ribbon(currentSettings().ShowOldStyleGroup, this);
    setMenuWidget(m_ribbon);
    connect(m_ribbon, &Ribbon::commandTriggered, this, &MainWindow::RunCommand);
    connect(m_ribbon->ApplicationMenu(), &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);

    // The message area shows the templated page of the rendering code.
    messageRenderer() = [](const MessageRecord& m, bool writtenHere) {
        return MessagePage(m.Text, SenderName(m), m.Number, m.DateText(),
                           writtenHere ? PageName::Recipient : PageName::Sender);
    };
    m_view = new MainView(this);
    setCentralWidget(m_view);
    connect(m_view, &MainView::countChanged, this,
            [this](int count) { SetStatusText(2, QString::asprintf("%i SMS", count)); });
    connect(m_view, &MainView::selectionChanged, this, &MainWindow::UpdateCommands);
    connect(m_view, &MainView::folderShown, this, &MainWindow::UpdateCommands);
    connect(m_view, &MainView::deleteRequested, this, [this] { RunCommand(cmd::Delete); });
    connect(m_view, &MainView::sendAgainRequested, this, [this] { RunCommand(cmd::SendAgain); });
    connect(m_view, &MainView::conversationRequested, this, [this] { RunCommand(cmd::Conversation); });
    connect(m_view->Browser(), &QTextBrowser::copyAvailable, this, &MainWindow::UpdateCommands);
    connect(m_view, &MainView::listMenuRequested, this, [this](std::int32_t, bool unread, const QPoint& at) {
        QMenu* menu = ListMenu(unread);
        menu->exec(at);
        m_view->SetContextMessage(-1);
    });
    connect(m_view, &MainView::folderMenuRequested, this, [this](int folderId, const QPoint& at) {
        m_contextFolder = folderId;
        FolderMenu()->exec(at);
        m_contextFolder = 0;
    });

    m_tray = new TrayIcon(this);
    m_alerts = std::make_unique<IncomingAlerts>(this);
    connect(m_tray, &TrayIcon::openRequested, this, &MainWindow::BringToFront);
    connect(m_tray, &TrayIcon::websiteRequested, this, [] { OpenWithDefaultHandler(VendorSite()); });
    // The problem report page of the web site, beside Exit in the application menu.
    QAction* report = new QAction(GetText(kMainWindowTexts + 2), this);
    report->setObjectName(u"reportProblem"_s);
    connect(report, &QAction::triggered, this, [] { OpenWithDefaultHandler(VendorPage(u"report.aspx"_s)); });
    m_ribbon->ApplicationMenu()->insertAction(m_ribbon->Action(cmd::Exit), report);
    m_ribbon->ApplicationMenu()->insertSeparator(m_ribbon->Action(cmd::Exit));
    connect(m_tray, &TrayIcon::exitRequested, this, &MainWindow::Exit);
    connect(m_tray, &TrayIcon::stateChanged, this, [this](bool newMessage) {
        setWindowIcon(appIcon(newMessage ? AppIcon::NewMessage : AppIcon::Program));
    });

    installAccelerators();
    auto profile = openProfile();
    restoreGeometry(profile->value(u"Workspace/Geometry"_s).toByteArray());
    // The stored look is applied once while the window is created; that changes nothing else.
    ApplyLookCommand(profile->value(u"Workspace/ApplicationLook"_s, kDefaultLook).toInt());
    updateTitle();
    SetStatusText(1, GetText(331));
    // The first fill waits for the event loop, when the store has been loaded.
    QTimer::singleShot(0, this, [this] {
        m_view->Initialise();
        RefreshRecentList();
        UpdateCommands();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::Started(bool firstStart)
{
    // After the first fill of the view, which waits for the event loop too, and once the window is
    // shown at the end of the splash's wait.
    QTimer::singleShot(StartWaitLeftMs() + (StartWaitLeftMs() > 0 ? 50 : 0), this, [this, firstStart] {
        if (firstStart) {
            QString text = GetText(401);
            const QString address = dialogServices().hostAddress ? dialogServices().hostAddress() : QString();
            if (!address.isEmpty()) text += u' ' + GetText(345, true) + u' ' + address + u'.';
            text += u' ' + GetText(kMainWindowTexts + 1);
            MessageRecord welcome;
            welcome.Name = u"Administrator"_s;
            welcome.Text = text;
            const std::int32_t id = store().inbox.Add(welcome, flags::Admin);
            m_view->ShowFolder(folder::Inbox, true);
            m_view->RefreshRecord(id);
            m_view->SelectLocalId(id);
        }
        if (currentSettings().ShowGuide) {
            windowSeams().runConnectionGuide(this);
            notices().PostStatus(status::LinkPane);
        }
    });
}

void MainWindow::ShowWithCommand(int showCommand)
{
    switch (showCommand) {
    case 0: // SW_HIDE
        break;
    case 2:
    case 6:
    case 7: // minimised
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
    // Hidden with no notification area to bring it back from, the program could not be reached:
    // there the close box minimises.
    if (!trayAreaPresent()()) {
        showMinimized();
        return;
    }
    hideToTray();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && currentSettings().HideMinimized)
        QMetaObject::invokeMethod(this, &MainWindow::hideToTray, Qt::QueuedConnection);
}

// The first hiding of a run tells the user, in at most seven runs, that the program still runs.
// Without a notification area the window stays on the task bar.
void MainWindow::hideToTray()
{
    if (!trayAreaPresent()()) return;
    hide();
    if (m_tipShownThisRun) return;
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
    UpdateCommands();
}

void MainWindow::SetStatusText(int pane, const QString& text)
{
    m_status->SetText(pane, pane == 1 ? infoText(text, linkState().connected) : text);
}

// "ADB: Device not connected" from the USB start or check is not the truth while the link runs
// over the forwarded port (the demo's phone, or a forward made earlier).
QString MainWindow::infoText(const QString& text, bool connected) const
{
    const Settings settings = currentSettings();
    if (connected && settings.EnableUSB && !settings.EnableBT && text == GetText(352))
        return FormatText1(kForwardedPortText, QString::number(settings.Port));
    return text;
}

void MainWindow::SetBusy(bool busy)
{
    m_status->SetBusy(busy);
}

void MainWindow::AskPairing(const QString& id)
{
    ::tv::AskPairing(this, id);
}

void MainWindow::ShowBalloon(const QString& text)
{
    m_lastBalloon = text;
    if (!m_tray->ShowBalloon(text)) statusBar()->showMessage(text, 15000);
}

void MainWindow::SetSyncImage(int imageIndex)
{
    m_ribbon->SetSyncImage(imageIndex);
    UpdateCommands();
}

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
    m_lastJumpCommand = command;
    Log().Write(u"Jump command: "_s + command);
    if (command.isEmpty()) return;
    SendRequest request;
    if (command.compare(u"/New"_s, Qt::CaseInsensitive) != 0) {
        request.kind = SendRequest::Recipient;
        request.recipientText = FirstRecipient(command);
    }
    windowSeams().openSendWindow(this, request);
}

void MainWindow::ShowMessage(const QString& text)
{
    QMessageBox::warning(isVisible() ? this : nullptr, u"Tellvane"_s, text);
}

void MainWindow::ConnectedChanged(bool connected)
{
    // The USB start said "no device" before the link came up over the forwarded port: say what is
    // true now.
    m_status->SetText(1, infoText(m_status->Text(1), connected));
    refreshClientArea();
    m_tray->RefreshState();
}

void MainWindow::ShowIncomingPopup(const QString& sender, const QString& text)
{
    m_alerts->ShowPopup(sender, text);
}

void MainWindow::StartUsb()
{
    dialogServices().chooseUsb(this);
}

std::intptr_t MainWindow::HandleViewNotice(Notice& notice)
{
    if (notice.message == UM_POPUP_ACTION) {
        popupAction(notice);
        return 0;
    }
    if (notice.message == UM_RECENT_CHANGED) {
        RefreshRecentList();
        return 0;
    }
    m_alerts->SetLook(m_look);
    m_alerts->Handle(notice);
    const std::intptr_t result = m_view->HandleNotice(notice);
    if (notice.message == UM_REBUILD_VIEWS) {
        updateTitle();
        refreshClientArea();
    }
    UpdateCommands();
    return result;
}

} // namespace tv
