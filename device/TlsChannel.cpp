/*
 * Runs an OpenSSL TLS 1.3 client over an already connected socket, through a custom BIO whose read
 * and write call recv and send directly. The constructor builds the context from the
 * installation's PEM key and certificate. Handshake then creates the session on a given descriptor
 * and, on success, keeps the phone's public key in DER form. Send, Receive and DropWaiting turn
 * OpenSSL's results into the errno rules of send(2) and recv(2). DropWaiting switches the shared
 * SocketIo flags to non-blocking only for its own reads.
 */
#include "device/TlsChannel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The socket under the channel. OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE
// on a link the phone closed; this one sends with MSG_NOSIGNAL, as the plain link does.
struct SocketIo {
    int fd = -1;
    int receiveFlags = 0; // MSG_DONTWAIT while waiting bytes are dropped
};

// Retries only on EINTR. EAGAIN, which is the socket's send time-out, sets the retry flag so that
// SSL_get_error reports WANT_WRITE, and Send turns that back into EAGAIN. The flags are cleared
// first so that a retry flag from an earlier call does not stay set.
int bioWrite(BIO* bio, const char* data, int size)
{
    auto* io = static_cast<SocketIo*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = ::send(io->fd, data, size_t(size), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) BIO_set_retry_write(bio);
    return int(n);
}

// Follows the same retry rules as bioWrite. The receive flags come from the shared SocketIo, so a
// read made during DropWaiting does not block, and a 0 from recv passes through as the end of the
// stream.
int bioRead(BIO* bio, char* data, int size)
{
    auto* io = static_cast<SocketIo*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = ::recv(io->fd, data, size_t(size), io->receiveFlags);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) BIO_set_retry_read(bio);
    return int(n);
}

// A flush needs no work because bioWrite sends at once. Every other control request gets 0.
long bioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* socketMethod()
{
    // Built once on the first call, which is a function-local static initialised once even under
    // concurrent first calls, and never freed here; every channel's BIO shares it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tellvane socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        // Without BIO_set_init the BIO counts as uninitialised, and reads and writes through it
        // fail.
        BIO_meth_set_create(m, [](BIO* b) {
            BIO_set_init(b, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

// The last OpenSSL error as text (the queue is emptied).
QString sslErrorText()
{
    QString text;
    // ERR_get_error gives 0 once the queue is empty, so the loop drains every queued error and
    // joins the messages with "; ".
    while (const unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.isEmpty()) text += u"; "_s;
        text += QString::fromLatin1(buffer);
    }
    return text;
}

} // namespace

// Owns the context and the session. SSL_free and SSL_CTX_free accept null, so the destructor frees
// whatever set-up reached. The SocketIo lives here so that the BIO's data pointer stays valid for
// as long as the session does.
struct TlsChannel::Private {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    SocketIo io;
    ~Private()
    {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
};

TlsChannel::TlsChannel(const LinkIdentity& identity) : d(std::make_unique<Private>())
{
    // Clears stale entries from this thread's error queue so that sslErrorText reports only this
    // set-up's failures.
    ERR_clear_error();
    d->context = SSL_CTX_new(TLS_client_method());
    if (!d->context) {
        m_error = u"TLS set-up failed: "_s + sslErrorText();
        return;
    }
    // The minimum and the maximum are both TLS 1.3, so no other version can be negotiated.
    SSL_CTX_set_min_proto_version(d->context, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(d->context, TLS1_3_VERSION);
    // The phone's certificate is self-signed: no authority vouches for it. The handshake only makes
    // sure the phone holds the key; the pairing decides whether that key is the phone's.
    SSL_CTX_set_verify(d->context, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    // Every handshake is a full one, because no session is kept for resumption.
    SSL_CTX_set_session_cache_mode(d->context, SSL_SESS_CACHE_OFF);
    // One receive per record instead of one for its header and one for its body: a reply costs
    // the system calls of the plain link.
    SSL_CTX_set_read_ahead(d->context, 1);

    // The memory BIOs read the PEM text in place. The parsed key and certificate are freed right
    // after use, because SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own
    // references.
    BIO* keyText = BIO_new_mem_buf(identity.keyPem.constData(), int(identity.keyPem.size()));
    BIO* certificateText = BIO_new_mem_buf(identity.certificatePem.constData(), int(identity.certificatePem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr);
    X509* certificate = PEM_read_bio_X509(certificateText, nullptr, nullptr, nullptr);
    // The && chain stops at the first failure. check_private_key confirms that the key belongs to
    // the certificate.
    const bool ok = key && certificate && SSL_CTX_use_certificate(d->context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(d->context, key) == 1 && SSL_CTX_check_private_key(d->context) == 1;
    EVP_PKEY_free(key);
    X509_free(certificate);
    BIO_free(keyText);
    BIO_free(certificateText);
    // A null context is what Valid() reports, and Handshake refuses to run on it.
    if (!ok) {
        m_error = u"this installation's key cannot be used: "_s + sslErrorText();
        SSL_CTX_free(d->context);
        d->context = nullptr;
    }
}

TlsChannel::~TlsChannel() = default;

bool TlsChannel::Valid() const
{
    return d->context != nullptr;
}

bool TlsChannel::Handshake(int fd)
{
    if (!d->context) return false;
    ERR_clear_error();
    // A second handshake on the same channel first discards the previous session; SSL_free on null
    // does nothing.
    SSL_free(d->ssl);
    d->ssl = SSL_new(d->context);
    BIO* bio = BIO_new(socketMethod());
    if (!d->ssl || !bio) {
        BIO_free(bio);
        m_error = u"TLS set-up failed: "_s + sslErrorText();
        return false;
    }
    d->io.fd = fd;
    // The BIO points at the SocketIo inside Private, so a flag change made by DropWaiting reaches
    // the next bioRead.
    BIO_set_data(bio, &d->io);
    SSL_set_bio(d->ssl, bio, bio);
    // SSL_connect blocks because the socket blocks, so a socket time-out shows up as WANT_READ or
    // WANT_WRITE.
    const int r = SSL_connect(d->ssl);
    if (r != 1) {
        const int error = SSL_get_error(d->ssl, r);
        // errno is saved at once, before any further library call can change it.
        const int code = errno;
        const QString detail = sslErrorText();
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            m_error = u"the phone stopped answering during the TLS handshake"_s;
        else if (error == SSL_ERROR_SYSCALL && detail.isEmpty())
            m_error = code == 0 || code == ECONNRESET || code == EPIPE
                          ? u"the phone closed the connection during the TLS handshake"_s
                                : u"the TLS handshake failed: "_s + QString::fromLocal8Bit(strerror(code));
        else
            m_error = u"the TLS handshake failed: "_s + (detail.isEmpty() ? u"protocol error"_s : detail);
        return false;
    }
    // The get1 variant returns a reference the caller owns, hence the X509_free below. The key
    // from get0 is serialised before that free.
    X509* peer = SSL_get1_peer_certificate(d->ssl);
    if (!peer) {
        m_error = u"the phone presented no certificate"_s;
        return false;
    }
    unsigned char* der = nullptr;
    // Given a null output pointer, i2d_PUBKEY allocates the buffer itself. These
    // SubjectPublicKeyInfo bytes are what PeerFingerprint hashes.
    const int size = i2d_PUBKEY(X509_get0_pubkey(peer), &der);
    X509_free(peer);
    if (size <= 0) {
        m_error = u"the phone's certificate holds no usable key"_s;
        return false;
    }
    m_peerKey = QByteArray(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return true;
}

ssize_t TlsChannel::Send(const char* data, size_t size)
{
    if (!d->ssl) {
        errno = ENOTCONN;
        return -1;
    }
    size_t sent = 0;
    // Loops until every byte is taken, so a successful Send always returns size.
    while (sent < size) {
        ERR_clear_error();
        size_t n = 0;
        const int r = SSL_write_ex(d->ssl, data + sent, size - sent, &n);
        if (r == 1) {
            sent += n;
            continue;
        }
        const int error = SSL_get_error(d->ssl, r);
        // A time-out becomes EAGAIN. A syscall error keeps send's errno unless errno is 0. A clean
        // close becomes ECONNRESET, and anything else becomes EPROTO.
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
            errno = EAGAIN;
        else if (error != SSL_ERROR_SYSCALL || errno == 0)
            errno = error == SSL_ERROR_ZERO_RETURN ? ECONNRESET : EPROTO;
        return -1;
    }
    return ssize_t(sent);
}

ssize_t TlsChannel::Receive(char* data, size_t size)
{
    if (!d->ssl) {
        errno = ENOTCONN;
        return -1;
    }
    ERR_clear_error();
    size_t n = 0;
    const int r = SSL_read_ex(d->ssl, data, size, &n);
    if (r == 1) return ssize_t(n);
    const int error = SSL_get_error(d->ssl, r);
    switch (error) {
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        errno = EAGAIN;
        return -1;
    case SSL_ERROR_SYSCALL:
        if (errno == 0) return 0; // the phone went without a goodbye
        return -1;
    default:
        errno = EPROTO; // a record that does not decrypt: someone changed the bytes on the way
        return -1;
    }
}

bool TlsChannel::DropWaiting()
{
    // Non-blocking applies only to this loop. Every exit path is a break, so the flag is always
    // reset to 0 afterwards.
    d->io.receiveFlags = MSG_DONTWAIT;
    bool open = true;
    // Reads until nothing waits. EAGAIN means drained and still open. A 0, which Receive also
    // gives for a syscall failure with errno 0, or any other error means closed; a close is
    // reported as ECONNRESET.
    for (char sink[512];;) {
        const ssize_t n = Receive(sink, sizeof sink);
        if (n > 0) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n == 0) errno = ECONNRESET;
        open = false;
        break;
    }
    d->io.receiveFlags = 0;
    return open;
}

} // namespace tv
