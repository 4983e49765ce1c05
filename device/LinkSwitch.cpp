#include "device/LinkSwitch.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"

namespace tv {

LinkSwitch::LinkSwitch(DeviceLink& link)
    : m_link(link), m_listener(link), m_usbCheck([] { return bool(linkState().connected); })
{}

LinkSwitch::~LinkSwitch()
{
    Stop();
}

void LinkSwitch::Apply(const Settings& settings)
{
    const bool usb = settings.EnableUSB && !settings.EnableBT;
    const bool listen = !settings.WifiCode.isEmpty() && !settings.EnableUSB && !settings.EnableBT;
    m_wifiport = settings.wifiport;
    if (!listen)
        m_listener.Stop();
    else if (!m_listener.Running() || m_listener.Port() != settings.wifiport)
        m_listener.Start(std::uint16_t(settings.wifiport));
    m_listening = listen;

    const bool linkChanged = m_applied && usb != m_usb;
    m_link.SetUsbMode(usb);
    // Emptying the host drops the open connection: to Wi-Fi when USB is chosen now, to the bridge's
    // port when USB is no longer chosen and no Wi-Fi phone is the host.
    if (linkChanged && (usb || !m_link.WifiMode())) m_link.SetHost({});
    m_usb = usb;
    m_applied = true;
}

void LinkSwitch::LinkLost()
{
    if (!m_listening) return;
    m_link.SetHost({});
    if (!m_listener.Running()) m_listener.Start(std::uint16_t(m_wifiport));
}

void LinkSwitch::CheckUsb()
{
    m_usbCheck.Run(currentSettings().Port);
}

void LinkSwitch::Stop()
{
    m_listener.Stop();
    m_usbCheck.Stop();
}

LinkSwitch& linkSwitch()
{
    static LinkSwitch instance(deviceLink());
    return instance;
}

} // namespace tv
