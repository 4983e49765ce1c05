#pragma once
// The RFCOMM server of BlueZ through Qt Bluetooth: it listens on the first adapter, lets the stack
// pick the channel, and registers the service record (the service UUID, "Tellvane Service", serial
// port class, public browse group, RFCOMM channel) so that the phone finds it by its UUID.

#include "bluetooth/bluelinux/RfcommListener.h"

#include <QBluetoothServiceInfo>

class QBluetoothServer;

namespace blue {

class BluezListener : public RfcommListener {
    Q_OBJECT
public:
    bool Listen(QString* error) override;
    int Port() const override;
    void Close() override;

private:
    void takeConnections();

    QBluetoothServer* m_server = nullptr;
    QBluetoothServiceInfo m_service;
};

} // namespace blue
