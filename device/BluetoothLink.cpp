/*
 * Binds one shared Bluetooth driver to the device link. A successful server start hands the
 * driver, its port and Bluetooth mode to the link. Stopping turns the mode off, rebinds the driver
 * and posts a status. Apply and LinkLost choose between starting and stopping from EnableBT.
 */
#include "device/BluetoothLink.h"

#include "core/Language.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"

using namespace Qt::StringLiterals;

namespace tv {

BluetoothLink::BluetoothLink(DeviceLink& link, std::shared_ptr<BluetoothDriver> driver)
    : m_link(link), m_driver(std::move(driver))
{}

BluetoothLink::~BluetoothLink()
{
    if (m_link.BluetoothMode()) m_driver->StopServer();
}

bool BluetoothLink::LoadDriver()
{
    QString error;
    // Error text is only looked at when loading fails.
    if (m_driver->Load(&error)) return true;
    // A library without every entry point fails silently.
    if (!error.isEmpty() && showMessage) showMessage(u"Unable to load bluetooth support. %1"_s.arg(error));
    return false;
}

bool BluetoothLink::StartBluetooth()
{
    if (m_link.BluetoothMode()) return true;
    // Nothing here clears m_startFailed, so after one failed CreateServer every later start
    // returns false without trying again.
    if (m_startFailed) return false;
    if (!LoadDriver()) return false;
    const Settings& settings = currentSettings();
    if (m_driver->CreateServer(settings.EnableLogging, paths().logsFolder()) != 0) {
        const QString text = m_driver->GetErrorMsg();
        Log().Write(u"Bluetooth server not started: "_s + text);
        if (showMessage) showMessage(u"Unable to initialize bluetooth server. %1"_s.arg(text));
        m_startFailed = true;
        return false;
    }
    // The binding and port are set before the mode is switched on, so connectLocked in Bluetooth
    // mode finds the binding.
    m_link.SetBluetoothBinding(m_driver);
    m_link.SetBluetoothPort(m_driver->GetPort());
    m_link.SetBluetoothMode(true);
    // The flag is cleared here and nowhere else, so only the first successful start posts the
    // port.
    if (m_portNotAnnounced) {
        m_portNotAnnounced = false;
        notices().PostStatus(status::BluetoothEnabled, m_link.BluetoothPort());
    }
    return true;
}

void BluetoothLink::stopServer()
{
    m_driver->StopServer();
    m_link.SetBluetoothMode(false);
    // A fresh binding empties the peer, so the next connection is announced again.
    m_link.SetBluetoothBinding(m_driver);
    notices().PostStatus(status::ConnectionDisabled);
}

void BluetoothLink::StopBluetooth()
{
    if (m_link.BluetoothMode()) stopServer();
}

void BluetoothLink::Apply(const Settings& settings)
{
    if (settings.EnableBT) {
        StartBluetooth();
        return;
    }
    if (m_link.BluetoothMode()) {
        stopServer();
        // The next poll opens the TCP connection of the chosen link.
        m_link.Close();
    }
}

void BluetoothLink::LinkLost(const Settings& settings)
{
    if (!settings.EnableBT) return;
    // If the earlier start had failed, the restart returns false at once.
    StopBluetooth();
    StartBluetooth();
}

BluetoothLink& bluetoothLink()
{
    // Created on the first call, bound to the process-wide device link.
    static BluetoothLink instance(deviceLink(), std::make_shared<BluetoothDriver>());
    return instance;
}

} // namespace tv
