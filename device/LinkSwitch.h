#pragma once
// Switching links while the program runs. The settings are saved often (the main view saves them on
// every folder click), so applying them is idempotent: a save that changes nothing leaves the
// listener, the link and its open connection as they are.
//
// - The Wi-Fi listener runs while a connection code is set and neither USB nor Bluetooth is chosen
//   (otherwise a phone that keeps announcing itself would take the link back from the chosen one);
//   it is restarted when `wifiport` changes and after a lost link.
// - The device link's USB mode follows `EnableUSB` (Bluetooth wins when both are on). When the chosen
//   link changes, the connection of the old one is dropped and the next poll opens the new one.
// - A lost link empties the host while the listener is wanted, so that the PC waits for the next
//   announcement, and restarts a listener that is no longer running.
// - The USB check after device changes runs on a thread of its own (device/UsbStart.h).
//
// Threads: every call belongs to the user-interface thread; the listener and the check have their own.

#include "device/UsbStart.h"
#include "device/WifiListener.h"

namespace tv {

struct Settings;
class DeviceLink;

class LinkSwitch {
public:
    explicit LinkSwitch(DeviceLink& link);
    ~LinkSwitch();

    void Apply(const Settings& settings);
    void LinkLost();
    // The bridge check without dialog (timer 102, start-up without a window).
    void CheckUsb();
    // Stops the listener and waits for a running check (shutdown).
    void Stop();

    bool Listening() const { return m_listening; }
    const WifiListener& Listener() const { return m_listener; }

private:
    DeviceLink& m_link;
    WifiListener m_listener;
    UsbCheck m_usbCheck;
    bool m_applied = false;
    bool m_usb = false;
    bool m_listening = false;
    int m_wifiport = 0;
};

// The switch of the process-wide link.
LinkSwitch& linkSwitch();

} // namespace tv
