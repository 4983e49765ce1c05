#pragma once
// Where the phone's connections come from: the RFCOMM server of BlueZ with the service record
// (BluezListener), or in tests a local socket standing in for it. The listener lives on the link
// thread of LinuxServer and hands each connection over as a plain QIODevice.

#include <QIODevice>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace blue {

class RfcommListener : public QObject {
    Q_OBJECT
public:
    // Listens and publishes the service; false with `error` set when it cannot.
    virtual bool Listen(QString* error) = 0;
    // The RFCOMM channel the phone connects to.
    virtual int Port() const = 0;
    // Withdraws the service and stops listening.
    virtual void Close() = 0;

Q_SIGNALS:
    // A phone connected; `address` is its Bluetooth address. The receiver takes the socket over.
    void PhoneConnected(QIODevice* socket, const QString& address);
    // The phone of `socket` hung up (or the link broke).
    void PhoneGone(QIODevice* socket);
};

using ListenerFactory = std::function<std::unique_ptr<RfcommListener>()>;

} // namespace blue
