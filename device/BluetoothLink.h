#pragma once
// The Bluetooth link binding: loads the driver library once, starts and stops its server, and
// switches the device link's Bluetooth mode with it.
//
// - StartBluetooth: unless the server runs; not again in this run after the driver failed to start
//   it ("start failed"); the first successful start of the run announces the port (status 52).
// - StopBluetooth: stops a running server, empties the peer, says "Connection disabled" (53).
// - Apply (every save of the settings): EnableBT on starts the server; off stops a running one and
//   lets the next poll open the chosen TCP link. Idempotent: a save that changes nothing does
//   nothing.
// - LinkLost: with EnableBT on, the service is offered afresh (stop, then start).
// Messages for the user go through `showMessage` (a message box in the window).
//
// Threads: every call belongs to the user-interface thread. Exchanges run on the connection thread
// through the driver; the driver lets StopServer end a waiting exchange.

#include "device/BluetoothDriver.h"

#include <QString>
#include <functional>
#include <memory>

namespace tv {

struct Settings;
class DeviceLink;

class BluetoothLink {
public:
    BluetoothLink(DeviceLink& link, std::shared_ptr<BluetoothDriver> driver);
    ~BluetoothLink();

    bool LoadDriver();
    bool StartBluetooth();
    void StopBluetooth();

    void Apply(const Settings& settings);
    void LinkLost(const Settings& settings);

    bool StartFailed() const { return m_startFailed; }
    std::function<void(const QString&)> showMessage;

private:
    void stopServer();

    DeviceLink& m_link;
    std::shared_ptr<BluetoothDriver> m_driver;
    bool m_startFailed = false;
    bool m_portNotAnnounced = true;
};

// The binding of the process-wide link, with bluemux beside the program.
BluetoothLink& bluetoothLink();

} // namespace tv
