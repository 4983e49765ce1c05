/*
 * Serves the simulated phone on a TCP command port, on a Bluetooth-like link that the phone dials
 * itself (a local socket or a "tcp:" address), on a TCP acceptance port and by UDP announcements.
 * Each connection is a Session that splits incoming bytes into frames, hands each command text to
 * the shared CommandHandler and frames the reply, applying the one-shot settings in the shared
 * Faults. On TCP, a command starting with "TL" switches the session to TLS when the identity is
 * usable; after the handshake, the PC's public key sets the shared LinkSecurity pairing state and
 * verification code. PhoneServer owns the sessions and resumes announcing when the last TCP
 * session closes.
 */
#include "phone/PhoneServer.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QUdpSocket>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv::phone {

Session::Session(QIODevice* device, FrameSplitter::Kind kind, CommandHandler& handler, Faults& faults,
                 QObject* parent, LinkSecurity* security)
    : QObject(parent), m_device(device), m_kind(kind), m_splitter(kind), m_handler(handler), m_faults(faults),
      m_security(security)
{
    // The session takes over the device, so the socket is deleted along with the session.
    device->setParent(this);
    connect(device, &QIODevice::readyRead, this, &Session::readFrames);
    if (auto* tcp = qobject_cast<QTcpSocket*>(device)) {
        // Turns off the delaying of small writes, so short replies leave without waiting.
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(tcp, &QTcpSocket::disconnected, this, [this] { Q_EMIT Closed(this); });
    } else if (auto* local = qobject_cast<QLocalSocket*>(device)) {
        connect(local, &QLocalSocket::disconnected, this, [this] { Q_EMIT Closed(this); });
    }
}

void Session::Drop()
{
    // abort discards any unsent data; Closed is emitted here, so the owner removes the session
    // whether or not the socket reports a disconnect.
    if (auto* tcp = qobject_cast<QTcpSocket*>(m_device))
        tcp->abort();
    else if (auto* local = qobject_cast<QLocalSocket*>(m_device))
        local->abort();
    Q_EMIT Closed(this);
}

void Session::readFrames()
{
    QByteArray incoming = m_device->readAll();
    if (m_tls) {
        QByteArray plain;
        // The state before Feed tells a failed handshake, which is counted, from a later failure
        // of an established link.
        const bool handshaking = m_tls->CurrentState() == PhoneTls::State::Handshaking;
        const QByteArray answer = m_tls->Feed(incoming, &plain);
        if (!answer.isEmpty()) sendBytes(answer);
        if (m_tls->CurrentState() == PhoneTls::State::Failed) {
            if (handshaking) ++m_security->failedHandshakes;
            std::fprintf(stderr, "tellvane-phone: TLS %s failed: %s\n", handshaking ? "handshake" : "link",
                         qPrintable(m_tls->Error()));
            Drop();
            return;
        }
        // On the step that completes the handshake, encrypted() checks the PC's certificate and
        // may drop the link; if it keeps the link, any application data that came with the last
        // handshake bytes is still processed.
        if (handshaking && m_tls->CurrentState() == PhoneTls::State::Established && !encrypted()) return;
        incoming = plain;
    }
    m_splitter.Append(incoming);
    // One exchange at a time: the PC sends the next command only after the reply.
    while (!m_waitingForLateReply) {
        const std::optional<QByteArray> body = m_splitter.Next();
        if (!body) break;
        const QString command = m_splitter.Text(*body);
        const bool tcp = qobject_cast<QTcpSocket*>(m_device) != nullptr;
        // Over Bluetooth, or without a usable identity, a "TL" command goes to the handler like
        // any other.
        if (command.startsWith(u"TL") && tcp && m_security && m_security->enabled) {
            if (m_tls)
                reply({u"ERR\tThe link is encrypted already"_s});
            else
                startEncryption();
            // After startEncryption the splitter is empty, so the loop ends here.
            continue;
        }
        // Over plain TCP every command marks the link "plain". Over an encrypted link that is
        // still waiting, the first command not starting with 98, 11 or 96 confirms the pairing and
        // records the PC's fingerprint once.
        if (m_security && tcp) {
            if (!isEncrypted()) {
                m_security->pairing = u"plain"_s;
            } else if (m_security->pairing == u"waiting" && !command.startsWith(u"98") &&
                       !command.startsWith(u"11") && !command.startsWith(u"96")) {
                // The PC uses the phone: the user confirmed the code there.
                m_security->pairing = u"paired"_s;
                if (!m_security->pairedPcs.contains(m_security->pcFingerprint))
                    m_security->pairedPcs.append(m_security->pcFingerprint);
                std::printf("tellvane-phone: paired with the PC\n");
                std::fflush(stdout);
            }
        }
        reply(m_handler.Handle(command));
    }
    // Frames read before the broken part have already been answered.
    if (m_splitter.Broken()) {
        std::fprintf(stderr, "tellvane-phone: dropping a connection that does not speak the frame format\n");
        Drop();
    }
}

void Session::reply(const PhoneReply& reply)
{
    const bool tcp = m_kind == FrameSplitter::Kind::Tcp;
    QByteArray frame;
    if (tcp) {
        // On TCP a raw reply becomes a byte frame and a text reply becomes a text frame; on
        // Bluetooth either goes out as bytes, text as UTF-8.
        QByteArray body = reply.isRaw ? reply.raw : QByteArray();
        if (reply.isRaw) {
            // A TCP body is counted in whole UTF-16 units; an odd file gets one zero byte, which
            // JPEG and PNG readers ignore.
            if (body.size() % 2) body.append('\0');
            frame = TcpFrame(body);
        } else {
            frame = TcpTextFrame(reply.text);
        }
    } else {
        frame = BluetoothFrame(reply.isRaw ? reply.raw : reply.text.toUtf8());
    }
    // A reply the header cannot count would be read as a broken frame: the PC gets an error.
    if (frame.isEmpty()) {
        const QString tooLong = u"ERR\tReply too long"_s;
        frame = tcp ? TcpTextFrame(tooLong) : BluetoothFrame(tooLong.toUtf8());
    }

    // Each Faults setting is cleared when used, so it changes only the next reply, on whichever
    // session sends it.
    if (m_faults.badHeader) {
        m_faults.badHeader = false;
        frame.replace(1, 7, "xx?-!yy");
    }
    if (m_faults.lyingLength >= 0) {
        // Seven digits, left-padded and cut to the last seven: 42 gives "0000042", 12345678 gives
        // "2345678".
        const QByteArray digits = QByteArray::number(m_faults.lyingLength).rightJustified(7, '0').right(7);
        m_faults.lyingLength = -1;
        if (tcp)
            frame.replace(1, 7, digits);
        else
            frame.replace(0, 8, '0' + digits);
    }
    if (m_faults.closeMidFrame) {
        m_faults.closeMidFrame = false;
        // Sends half the frame, at least one byte, then closes gracefully; Closed follows from the
        // socket's disconnected signal.
        write(frame.left(std::max<qsizetype>(1, frame.size() / 2)));
        if (auto* tcpSocket = qobject_cast<QTcpSocket*>(m_device))
            tcpSocket->disconnectFromHost();
        else if (auto* local = qobject_cast<QLocalSocket*>(m_device))
            local->disconnectFromServer();
        return;
    }
    if (m_faults.lateMs > 0) {
        const int ms = m_faults.lateMs;
        m_faults.lateMs = 0;
        m_waitingForLateReply = true;
        // The frame is captured with any header changes already applied. The timer belongs to the
        // session, so it never fires after the session is deleted.
        QTimer::singleShot(ms, this, [this, frame] {
            m_waitingForLateReply = false;
            write(frame);
            readFrames();
        });
        return;
    }
    write(frame);
}

void Session::write(const QByteArray& frame)
{
    // Handshake bytes from Feed go straight to sendBytes; frames pass through here so that they
    // are encrypted once the link is.
    sendBytes(isEncrypted() ? m_tls->Encrypt(frame) : frame);
}

void Session::sendBytes(const QByteArray& bytes)
{
    // Writing to a closed device is skipped, as is an empty write.
    if (!m_device->isOpen() || bytes.isEmpty()) return;
    m_device->write(bytes);
    // Out at once, as a phone answers: the socket would otherwise wait for the next turn of the
    // event loop, which a PC waiting for the reply feels on every command.
    if (auto* socket = qobject_cast<QAbstractSocket*>(m_device)) socket->flush();
}

void Session::startEncryption()
{
    // The offer's reply goes out in the clear; everything after it is TLS.
    write(TcpTextFrame(u"OK"_s));
    // Only reached when m_security is set and enabled, as readFrames checks before calling.
    m_tls = std::make_unique<PhoneTls>(m_security->keyPem, m_security->certificatePem);
    // Whatever the PC sent past its offer was sent before the handshake: no command of ours.
    m_splitter = FrameSplitter(m_kind);
}

bool Session::encrypted()
{
    // A missing or unparsable PC certificate gives an empty key.
    const QByteArray pcKey = PhonePublicKeyOf(m_tls->PeerCertificateDer());
    if (pcKey.isEmpty()) {
        // Both sides show a certificate, or the code means nothing.
        ++m_security->failedHandshakes;
        std::fprintf(stderr, "tellvane-phone: the PC presented no certificate; dropping the link\n");
        Drop();
        return false;
    }
    ++m_security->handshakes;
    const QString fingerprint = PhoneKeyFingerprint(pcKey);
    const QString code = PhoneVerificationCode(pcKey, m_security->publicKeyDer);
    // A PC whose fingerprint is already in pairedPcs is paired at once; any other PC waits for its
    // first confirming command in readFrames.
    const bool known = m_security->pairedPcs.contains(fingerprint);
    const bool sameAsShown = m_security->pairing == u"waiting" && m_security->code == code;
    m_security->pcFingerprint = fingerprint;
    m_security->code = code;
    m_security->pairing = known ? u"paired"_s : u"waiting"_s;
    // The code is printed only when it differs from the one already shown while waiting, so the
    // same PC reconnecting does not print it again.
    if (!known && !sameAsShown) {
        std::printf("tellvane-phone: encrypted link; verification code %s, waiting to be paired by the PC\n",
                    qPrintable(code));
        std::fflush(stdout);
    }
    return true;
}

PhoneServer::PhoneServer(CommandHandler& handler, QObject* parent) : QObject(parent), m_handler(handler)
{
    connect(&m_commands, &QTcpServer::newConnection, this, &PhoneServer::acceptCommandConnection);
    connect(&m_acceptance, &QTcpServer::newConnection, this, &PhoneServer::acceptAcceptance);
    // The retry runs every second once StartBluetooth starts it; the announce interval is set in
    // StartAnnouncing.
    m_bluetoothRetry.setInterval(1000);
    connect(&m_announceTimer, &QTimer::timeout, this, &PhoneServer::announce);
    connect(&m_bluetoothRetry, &QTimer::timeout, this, &PhoneServer::connectBluetooth);
}

void PhoneServer::SetIdentity(const PhoneIdentity& identity)
{
    m_security.keyPem = identity.keyPem;
    m_security.certificatePem = identity.certificatePem;
    m_security.publicKeyDer = identity.publicKeyDer;
    // TLS is offered only for a complete identity from which a trial PhoneTls can be built without
    // failing; otherwise "TL" reaches the handler.
    m_security.enabled =
        identity.IsValid() &&
        PhoneTls(identity.keyPem, identity.certificatePem).CurrentState() != PhoneTls::State::Failed;
}

bool PhoneServer::Listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (m_commands.listen(address, port)) return true;
    if (error) *error = m_commands.errorString();
    return false;
}

void PhoneServer::acceptCommandConnection()
{
    while (QTcpSocket* socket = m_commands.nextPendingConnection()) {
        // In refusing mode every pending connection is cut at once and neither counted nor
        // announced to.
        if (m_refuseConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // Any PC connection stops the announcements.
        heardFromPc();
        // All TCP sessions share the one Faults and LinkSecurity, so pairing state and one-shot
        // settings carry from one connection to the next.
        auto* session = new Session(socket, FrameSplitter::Kind::Tcp, m_handler, m_faults, this, &m_security);
        m_sessions.append(session);
        connect(session, &Session::Closed, this, [this](Session* s) {
            // removeOne keeps a repeated Closed from deleting the session twice.
            if (m_sessions.removeOne(s)) s->deleteLater();
            // The PC lost the link: announce again so that it can find us.
            if (m_sessions.isEmpty() && !m_announceCode.isEmpty() && !m_announceTimer.isActive()) {
                announce();
                m_announceTimer.start();
            }
        });
    }
}

void PhoneServer::DropConnections()
{
    // Drop emits Closed at once, whose handler removes the session from m_sessions, so the loop
    // runs over a copy.
    const QList<Session*> sessions = m_sessions;
    for (Session* s : sessions)
        s->Drop();
    if (m_bluetooth) m_bluetooth->Drop();
}

bool PhoneServer::ListenForAcceptance(const QHostAddress& address, quint16 port, QString* error)
{
    if (m_acceptance.listen(address, port)) return true;
    if (error) *error = m_acceptance.errorString();
    return false;
}

void PhoneServer::acceptAcceptance()
{
    while (QTcpSocket* socket = m_acceptance.nextPendingConnection()) {
        socket->setParent(this);
        auto received = std::make_shared<QByteArray>();
        // The buffer is shared by the lambda's copies and lives as long as the connection; fewer
        // than seven bytes wait for more.
        auto check = [this, socket, received] {
            *received += socket->readAll();
            if (received->size() >= 7) {
                // Only an exact "TVL 1 1" at the start counts as an acceptance; any other seven
                // bytes just close the connection.
                if (received->left(7) == "TVL 1 1") {
                    ++m_acceptances;
                    std::printf("tellvane-phone: accepted by %s\n",
                                qPrintable(socket->peerAddress().toString()));
                    std::fflush(stdout);
                }
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::readyRead, this, check);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        check();
    }
}

bool PhoneServer::Announce(const QHostAddress& pc, quint16 wifiPort, const QString& code, QString* error)
{
    const QString text = u"TVL"_s + code;
    QByteArray datagram;
    for (QChar c : text) {
        // Each UTF-16 unit goes out low byte first, so "T" becomes the bytes 0x54, 0x00.
        datagram.append(char(c.unicode() & 0xFF));
        datagram.append(char(c.unicode() >> 8));
    }
    QUdpSocket socket;
    // Succeeds only when the whole datagram was written; the socket exists just for this one send.
    if (socket.writeDatagram(datagram, pc, wifiPort) == datagram.size()) return true;
    if (error) *error = socket.errorString();
    return false;
}

bool PhoneServer::StartAnnouncing(const QHostAddress& pc, quint16 wifiPort, const QString& code,
                                  int intervalMs, QString* error)
{
    // When the first datagram fails, nothing is stored and no timer starts.
    if (!Announce(pc, wifiPort, code, error)) return false;
    ++m_announcements;
    m_announcePc = pc;
    m_announcePort = wifiPort;
    m_announceCode = code;
    // The interval is at least 50 ms. While a PC is connected the timer stays off; the Closed
    // handler starts it when the last session ends.
    m_announceTimer.setInterval(std::max(50, intervalMs));
    if (m_sessions.isEmpty()) m_announceTimer.start();
    return true;
}

void PhoneServer::announce()
{
    QString error;
    // A failed send is logged, and the timer keeps trying.
    if (Announce(m_announcePc, m_announcePort, m_announceCode, &error))
        ++m_announcements;
    else
        std::fprintf(stderr, "tellvane-phone: cannot announce: %s\n", qPrintable(error));
}

void PhoneServer::heardFromPc()
{
    m_announceTimer.stop();
}

void PhoneServer::StartBluetooth(const QString& address)
{
    m_bluetoothAddress = address;
    // The first attempt runs at once; the timer keeps running afterwards, so a lost link is
    // dialled again.
    connectBluetooth();
    m_bluetoothRetry.start();
}

// The attempt runs in the background: the command and control connections must not wait for an
// address that does not answer. The retry timer tries again while no attempt is under way.
void PhoneServer::connectBluetooth()
{
    if (m_bluetooth || m_bluetoothPending) return;
    if (m_bluetoothAddress.startsWith(u"tcp:")) {
        const QString rest = m_bluetoothAddress.mid(4);
        const qsizetype colon = rest.lastIndexOf(u':');
        auto* socket = new QTcpSocket(this);
        m_bluetoothPending = socket;
        connect(socket, &QTcpSocket::connected, this, [this, socket] { bluetoothConnected(socket); });
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        // An address that never answers: give the attempt up so that the next one can start.
        auto* giveUp = new QTimer(socket);
        giveUp->setSingleShot(true);
        connect(giveUp, &QTimer::timeout, socket, &QObject::deleteLater);
        giveUp->start(5000);
        socket->connectToHost(rest.left(colon), rest.mid(colon + 1).toUShort());
    } else {
        auto* socket = new QLocalSocket(this);
        m_bluetoothPending = socket;
        connect(socket, &QLocalSocket::connected, this, [this, socket] { bluetoothConnected(socket); });
        connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->connectToServer(m_bluetoothAddress);
    }
}

void PhoneServer::bluetoothConnected(QIODevice* device)
{
    m_bluetoothPending = nullptr;
    // Removes the attempt's connections, including the delete-on-error one, and its give-up timer,
    // so an established link is not torn down by them.
    device->disconnect(this);
    QObject::disconnect(device, nullptr, device, nullptr);
    qDeleteAll(device->findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
    device->setParent(nullptr);
    std::printf("tellvane-phone: Bluetooth link to %s\n", qPrintable(m_bluetoothAddress));
    std::fflush(stdout);
    // No LinkSecurity is passed, so this link never switches to TLS and never changes the pairing
    // state.
    m_bluetooth = new Session(device, FrameSplitter::Kind::Bluetooth, m_handler, m_faults, this);
    connect(m_bluetooth, &Session::Closed, this, [this](Session* s) {
        // Clearing m_bluetooth lets the retry timer dial again.
        if (s == m_bluetooth) m_bluetooth = nullptr;
        s->deleteLater();
    });
}

} // namespace tv::phone
