#pragma once
// What the device link needs from the Bluetooth driver library: the calls of the driver's exported
// interface that carry commands. The library binding (loading the driver, starting its server)
// fills this interface; `DeviceLink` only talks through it.

#include <QByteArray>
#include <QString>
#include <memory>

namespace tv {

class BluetoothBinding {
public:
    virtual ~BluetoothBinding() = default;

    // A phone is connected to the service.
    virtual bool IsConnected() = 0;
    // The connected phone's Bluetooth address, or empty.
    virtual QString ConnectedTo() = 0;
    // The phone's reply text; empty when there is no reply or no link.
    virtual QString SendCommand(const QString& command) = 0;
    // The phone's reply as raw bytes (file transfer); empty when there is none.
    virtual QByteArray SendBinCommand(const QString& command) = 0;
};

} // namespace tv
