#pragma once
// TLS 1.3 on the command connection, the PC's side (OpenSSL): the link's socket stays what it is,
// blocking with the link's time-outs, and this reads and writes through it. The frames inside are
// the frames of the plain link.
//
// Both sides present a certificate; neither is checked against an authority. What makes the phone
// trusted is its key's fingerprint, pinned at the pairing (device/Pairings.h): the channel only
// hands the phone's public key out.

#include "device/LinkIdentity.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>

namespace tv {

class TlsChannel {
public:
    // Prepares the client side with this installation's identity; Valid() is false (with Error())
    // when OpenSSL does not take it.
    explicit TlsChannel(const LinkIdentity& identity);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    bool Valid() const;
    QString Error() const { return m_error; }

    // The handshake on the connected socket `fd`, which blocks with a time-out. On failure Error()
    // says why, in words fit for the log (no key material).
    bool Handshake(int fd);

    // The phone's public key (DER) and its fingerprint; empty before a handshake.
    QByteArray PeerPublicKey() const { return m_peerKey; }
    QString PeerFingerprint() const { return KeyFingerprint(m_peerKey); }

    // As send(2) and recv(2) on a blocking socket: Send writes all or fails; Receive gives what one
    // record brought, 0 when the phone closed the link, -1 with errno (EAGAIN: the time-out ran out).
    ssize_t Send(const char* data, size_t size);
    ssize_t Receive(char* data, size_t size);
    // Reads and drops what waits, without blocking; false (errno set) when the link is closed.
    bool DropWaiting();

private:
    struct Private;
    std::unique_ptr<Private> d;
    QByteArray m_peerKey;
    QString m_error;
};

} // namespace tv
