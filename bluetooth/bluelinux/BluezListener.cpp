/*
 * Listens for RFCOMM connections on the first local Bluetooth adapter, publishes an SDP service
 * record that points at the channel the server got, and hands each accepted socket on through
 * PhoneConnected, with PhoneGone when it disconnects or fails. Listen has to succeed before Port
 * reports a channel; until the server exists Port gives -99, and Close is harmless either way.
 */
#include "bluetooth/bluelinux/BluezListener.h"

#include "bluetooth/include/BlueDriver.h"

#include <QBluetoothLocalDevice>
#include <QBluetoothServer>
#include <QBluetoothSocket>

using namespace Qt::StringLiterals;

namespace blue {

namespace {

// Service attributes hold UUIDs and nested lists as QVariants, so these two helpers keep the
// record's construction short.
QVariant Uuid(QBluetoothUuid uuid)
{
    return QVariant::fromValue(uuid);
}

QBluetoothServiceInfo::Sequence Seq(std::initializer_list<QVariant> items)
{
    return QBluetoothServiceInfo::Sequence(QList<QVariant>(items));
}

} // namespace

bool BluezListener::Listen(QString* error)
{
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty()) {
        *error = u"No Bluetooth adapter was found"_s;
        return false;
    }
    const QBluetoothAddress adapter = adapters.first().address();
    // Parented to this listener, so the server is deleted with it.
    m_server = new QBluetoothServer(QBluetoothServiceInfo::RfcommProtocol, this);
    connect(m_server, &QBluetoothServer::newConnection, this, &BluezListener::takeConnections);
    // No port is passed, so the stack chooses the RFCOMM channel; the record below needs that
    // channel, which is why it is built only after listen succeeds.
    if (!m_server->listen(adapter)) {
        *error = u"The adapter %1 does not accept an RFCOMM server (error %2)"_s.arg(adapter.toString())
                     .arg(int(m_server->error()));
        return false;
    }

    const QBluetoothUuid service(QString::fromLatin1(kServiceUuid));
    const QBluetoothUuid serialPort(QBluetoothUuid::ServiceClassUuid::SerialPort);
    const QBluetoothUuid publicBrowse(QBluetoothUuid::ServiceClassUuid::PublicBrowseGroup);
    m_service.setServiceUuid(service);
    m_service.setAttribute(QBluetoothServiceInfo::ServiceClassIds, Seq({Uuid(service), Uuid(serialPort)}));
    m_service.setAttribute(QBluetoothServiceInfo::ServiceName, QString::fromLatin1(kServiceName));
    const QBluetoothServiceInfo::Sequence profile =
        Seq({Uuid(serialPort), QVariant::fromValue(quint16(0x100))});
    m_service.setAttribute(QBluetoothServiceInfo::BluetoothProfileDescriptorList,
                           Seq({QVariant::fromValue(profile)}));
    m_service.setAttribute(QBluetoothServiceInfo::BrowseGroupList, Seq({Uuid(publicBrowse)}));
    const QBluetoothServiceInfo::Sequence l2cap =
        Seq({Uuid(QBluetoothUuid(QBluetoothUuid::ProtocolUuid::L2cap))});
    // The protocol descriptor carries the channel the server actually bound, read back through
    // serverPort.
    const QBluetoothServiceInfo::Sequence rfcomm =
        Seq({Uuid(QBluetoothUuid(QBluetoothUuid::ProtocolUuid::Rfcomm)),
             QVariant::fromValue(quint8(m_server->serverPort()))});
    m_service.setAttribute(QBluetoothServiceInfo::ProtocolDescriptorList,
                           Seq({QVariant::fromValue(l2cap), QVariant::fromValue(rfcomm)}));
    if (!m_service.registerService(adapter)) {
        *error = u"BlueZ did not register the service record"_s;
        // Without a record the phone cannot find the channel, so the server stops accepting.
        m_server->close();
        return false;
    }
    return true;
}

int BluezListener::Port() const
{
    return m_server ? int(m_server->serverPort()) : -99;
}

void BluezListener::Close()
{
    if (m_service.isRegistered()) m_service.unregisterService();
    if (m_server) m_server->close();
}

void BluezListener::takeConnections()
{
    // One newConnection signal may stand for several pending sockets, so all of them are drained.
    while (QBluetoothSocket* socket = m_server->nextPendingConnection()) {
        // Both a disconnect and an error report PhoneGone, so a receiver can get it twice for one
        // socket and must tolerate that.
        connect(socket, &QBluetoothSocket::disconnected, this, [this, socket] { Q_EMIT PhoneGone(socket); });
        connect(socket, &QBluetoothSocket::errorOccurred, this, [this, socket] { Q_EMIT PhoneGone(socket); });
        Q_EMIT PhoneConnected(socket, socket->peerAddress().toString());
    }
}

} // namespace blue
