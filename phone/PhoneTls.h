#pragma once
// TLS 1.3 on the phone's side of a command connection, through OpenSSL with memory buffers: the
// session feeds it what the socket brought and writes out what it hands back, so the reply to a
// command leaves in the same turn of the event loop as the command arrived, as on a phone.

#include <QByteArray>
#include <QString>
#include <memory>

namespace tv::phone {

class PhoneTls {
public:
    // The server side with the phone's key and certificate (PEM); the PC must show a certificate,
    // which nobody vouches for: the user's comparison of the code trusts it.
    PhoneTls(const QByteArray& keyPem, const QByteArray& certificatePem);
    ~PhoneTls();
    PhoneTls(const PhoneTls&) = delete;
    PhoneTls& operator=(const PhoneTls&) = delete;

    enum class State { Handshaking, Established, Failed };
    State CurrentState() const { return m_state; }
    QString Error() const { return m_error; }

    // Takes the bytes the socket brought; appends the plain text they carried to `plain` and
    // returns the bytes to send back (handshake messages).
    QByteArray Feed(const QByteArray& cipher, QByteArray* plain);
    // The bytes that carry `plain` to the PC.
    QByteArray Encrypt(const QByteArray& plain);
    // The DER of the PC's certificate, once established.
    QByteArray PeerCertificateDer() const { return m_peerCertificate; }

private:
    QByteArray pending();
    void fail(const QString& why);

    struct Private;
    std::unique_ptr<Private> d;
    State m_state = State::Handshaking;
    QString m_error;
    QByteArray m_peerCertificate;
};

} // namespace tv::phone
