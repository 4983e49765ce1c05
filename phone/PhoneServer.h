#pragma once
// The links of the simulated phone: the command connection on TCP (Wi-Fi and USB), the Bluetooth
// link (the phone connects to the PC's service, here a local socket the simulated stack offers),
// the Wi-Fi announcement and acceptance, and the faults a test can ask for.

#include "phone/CommandHandler.h"
#include "phone/PhoneFrames.h"
#include "phone/PhoneIdentity.h"
#include "phone/PhoneTls.h"

#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

namespace tv::phone {

// The encrypted link as this phone offers it, and where its pairing with the PC stands.
// A phone without an identity (--plain) answers the PC's offer ("TL") with the error reply of every
// unknown command: an old phone.
struct LinkSecurity {
    bool enabled = false;
    QByteArray keyPem, certificatePem; // the phone's own, for TLS 1.3 (phone/PhoneTls.h)
    QByteArray publicKeyDer;
    // "" no encrypted link yet, "waiting" (the code is shown until the PC uses the phone),
    // "paired" (the PC sent a command beyond who-are-you), "plain" (the PC talks without TLS).
    QString pairing;
    QString code;
    QString pcFingerprint;
    QStringList pairedPcs; // the PC keys (fingerprints) that used this phone since it started
    int handshakes = 0;
    int failedHandshakes = 0;
};

// One-shot faults: each applies to the next reply (or, for Drop, at once).
struct Faults {
    bool closeMidFrame = false; // send half of the next reply frame, then close
    int lateMs = 0;             // hold the next reply back this long
    bool badHeader = false;     // the next reply's length digits are not digits
    int lyingLength = -1;       // the next reply's header announces this length instead
};

class Session : public QObject {
    Q_OBJECT
public:
    Session(QIODevice* device, FrameSplitter::Kind kind, CommandHandler& handler, Faults& faults,
            QObject* parent, LinkSecurity* security = nullptr);
    void Drop();
    QIODevice* Device() const { return m_device; }

Q_SIGNALS:
    void Closed(Session* self);

private:
    void readFrames();
    void reply(const PhoneReply& reply);
    // A frame to the PC, encrypted once the link is.
    void write(const QByteArray& frame);
    void sendBytes(const QByteArray& bytes);
    // "TL": answers OK in the clear; what follows on the socket is TLS.
    void startEncryption();
    // The handshake is done: the PC's key gives the code; false when the link was dropped.
    bool encrypted();
    bool isEncrypted() const { return m_tls && m_tls->CurrentState() == PhoneTls::State::Established; }
    void notePairing(const QString& code);

    QIODevice* m_device;
    FrameSplitter::Kind m_kind;
    FrameSplitter m_splitter;
    CommandHandler& m_handler;
    Faults& m_faults;
    bool m_waitingForLateReply = false;
    LinkSecurity* m_security = nullptr;
    std::unique_ptr<PhoneTls> m_tls;
};

class PhoneServer : public QObject {
    Q_OBJECT
public:
    PhoneServer(CommandHandler& handler, QObject* parent = nullptr);

    // Encrypted links with this identity; without one the phone speaks the plain protocol only.
    void SetIdentity(const PhoneIdentity& identity);
    const LinkSecurity& Security() const { return m_security; }

    // The command connection; port 0 picks a free port.
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 CommandPort() const { return m_commands.serverPort(); }

    // The Wi-Fi acceptance listener ("TVL 1 1" on the phone's own wifiport).
    bool ListenForAcceptance(const QHostAddress& address, quint16 port, QString* error);
    quint16 AcceptancePort() const { return m_acceptance.serverPort(); }
    int Acceptances() const { return m_acceptances; }

    // The announcement: "TVL" + code as UTF-16LE in one datagram to the PC's wifiport.
    static bool Announce(const QHostAddress& pc, quint16 wifiPort, const QString& code, QString* error);
    // Announces now and then every `intervalMs` until a PC connects, and again once the last command
    // connection closed (the PC lost the link). An acceptance alone does not stop it: a PC that
    // accepted and then lost the link before connecting must still be able to find the phone.
    bool StartAnnouncing(const QHostAddress& pc, quint16 wifiPort, const QString& code, int intervalMs,
                         QString* error);
    int Announcements() const { return m_announcements; }

    // Bluetooth: connect to the service at `address` (a local socket path, or "tcp:HOST:PORT") and
    // keep reconnecting while it is not there.
    void StartBluetooth(const QString& address);

    // Faults.
    Faults& faults() { return m_faults; }
    void DropConnections();
    // Connections are accepted and closed at once while refusing.
    void SetRefuseConnections(bool on) { m_refuseConnections = on; }

    int OpenSessions() const { return int(m_sessions.size()); }
    int ConnectionsAccepted() const { return m_connections; }

private:
    void acceptCommandConnection();
    void acceptAcceptance();
    void connectBluetooth();
    void bluetoothConnected(QIODevice* device);
    void announce();
    void heardFromPc();

    CommandHandler& m_handler;
    Faults m_faults;
    QTcpServer m_commands;
    LinkSecurity m_security;
    QTcpServer m_acceptance;
    QList<Session*> m_sessions;
    int m_connections = 0;
    int m_acceptances = 0;
    bool m_refuseConnections = false;
    QString m_bluetoothAddress;
    QPointer<Session> m_bluetooth;
    QTimer m_bluetoothRetry;
    QPointer<QObject> m_bluetoothPending; // a connection attempt under way
    QTimer m_announceTimer;
    QHostAddress m_announcePc;
    quint16 m_announcePort = 0;
    QString m_announceCode;
    int m_announcements = 0;
};

} // namespace tv::phone
