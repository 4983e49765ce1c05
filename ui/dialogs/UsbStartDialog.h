#pragma once
// The USB start dialog: a small modeless window with a running bar while the debug bridge starts
// its forward of `Port` and is asked whether a phone is attached (device/UsbStart.h, on the
// starter thread). A timer reads the starter's state word: "ADB is started", then the dialog closes
// about 1 s after a phone was found, or shows "ADB: Device not connected" (or that the bridge does
// not answer) for 2 s and closes. A bridge that cannot be started is shown in a message box.

#include "device/UsbStart.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace tv {

class UsbStartDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogNumber = 188;

    // `serverPort`: the bridge's server (tests use one of their own).
    explicit UsbStartDialog(int port, std::uint16_t serverPort = AdbClient::kServerPort,
                            QWidget* parent = nullptr);
    ~UsbStartDialog() override;

    QLabel* Label() const { return m_label; }
    UsbStarter& Starter() { return m_starter; }
    // One tick of the dialog's timer (public so that tests need not wait for it).
    void Tick();

private:
    void closeEvent(QCloseEvent* event) override;

    UsbStarter m_starter;
    QTimer m_timer;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_shownState = UsbStarter::Starting;
    bool m_closeNext = false;
};

// Switches the device link to USB and opens the dialog on the current `Port` (one at a time: a
// second call brings the open one to the front).
void OpenUsbStartDialog(QWidget* parent);

} // namespace tv
