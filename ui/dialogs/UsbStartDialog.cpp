/*
 * Shows a modeless dialog that follows a UsbStarter. The constructor builds the label and running
 * bar, then starts a 100 ms timer and the starter. Each Tick reads the starter's state and acts
 * only when it differs from the last state shown. A final state sets m_closeNext and a longer
 * interval, so the next tick closes the dialog. Failed shows a message and closes at once.
 * OpenUsbStartDialog keeps a single instance through a guarded static pointer.
 */
#include "ui/dialogs/UsbStartDialog.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {

UsbStartDialog::UsbStartDialog(int port, std::uint16_t serverPort, QWidget* parent)
    : QDialog(parent), m_starter(serverPort)
{
    setObjectName(u"usbStart"_s);
    setWindowTitle(u"ADB "_s);
    // No close box: the dialog ends by itself (at the latest 2 s after the last answer).
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    m_label = new QLabel(GetText(kSettingsWindowTexts + 500), this);
    m_label->setObjectName(u"usbStartLabel"_s);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // a running bar: how long the bridge needs is not known
    m_bar->setTextVisible(false);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    setMinimumWidth(320);
    TranslateDialog(this, kDialogNumber);

    connect(&m_timer, &QTimer::timeout, this, &UsbStartDialog::Tick);
    m_timer.start(100);
    // The timer is started before the starter. Because Tick compares the state with the last state
    // shown, a state reached before the first tick is still handled on that tick.
    m_starter.Start(port);
}

UsbStartDialog::~UsbStartDialog() = default;

void UsbStartDialog::Tick()
{
    // Set by a final state one interval earlier. For example, NoPhone sets 2000 ms, so its text
    // stays up 2 s before this branch closes the dialog.
    if (m_closeNext) {
        m_timer.stop();
        close();
        return;
    }
    const int state = m_starter.State();
    // m_shownState starts as Starting, so that state never reaches the switch, and each later
    // state is handled once.
    if (state == m_shownState) return;
    m_shownState = state;
    switch (state) {
    case UsbStarter::Started:
        m_label->setText(TextOr(353, u"ADB is started"_s));
        m_timer.setInterval(500);
        break;
    case UsbStarter::PhoneAttached:
        m_timer.setInterval(1000);
        // The label keeps its current text; the dialog closes on the next tick, 1 s later.
        m_closeNext = true;
        break;
    case UsbStarter::NoPhone:
        m_label->setText(TextOr(352, u"ADB: Device not connected"_s));
        m_timer.setInterval(2000);
        m_closeNext = true;
        break;
    case UsbStarter::NoServer:
        m_label->setText(GetText(kSettingsWindowTexts + 501));
        m_timer.setInterval(2000);
        m_closeNext = true;
        break;
    case UsbStarter::Failed:
        // The timer stops before the message is shown, so Tick cannot close the dialog or run
        // again while the message box waits for the user.
        m_timer.stop();
        dialogServices().showMessage(this, DialogServices::Icon::Error, m_starter.ErrorText());
        close();
        break;
    default:
        break;
    }
}

void UsbStartDialog::closeEvent(QCloseEvent* event)
{
    // This runs for every close, including the ones from Tick, so the starter is always told to
    // stop when the window goes.
    m_timer.stop();
    m_starter.Stop();
    QDialog::closeEvent(event);
}

void OpenUsbStartDialog(QWidget* parent)
{
    // QPointer becomes null when the dialog is deleted, so a later call opens a new dialog.
    static QPointer<UsbStartDialog> open;
    // USB mode is switched on even when the dialog is already open.
    deviceLink().SetUsbMode(true);
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    // Owned by the top window, not by the page that asked: the settings sheet may close first.
    QWidget* owner = parent;
    while (owner && owner->parentWidget())
        owner = owner->parentWidget();
    open = new UsbStartDialog(currentSettings().Port, AdbClient::kServerPort, owner);
    // Deleting the dialog on close is what clears `open` for the next call.
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->show();
}

} // namespace tv
