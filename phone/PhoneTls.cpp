/*
 * Runs the phone's TLS 1.3 server side entirely in memory. The constructor builds an OpenSSL
 * context and one connection over two memory BIOs. Feed pushes socket bytes into the input BIO,
 * drives the handshake, then reads decrypted records; Encrypt writes plain text through the
 * connection. Both return whatever OpenSSL queued in the output BIO, drained by pending, and the
 * caller must send it on. Any OpenSSL failure moves the object to Failed for good, after which
 * Feed and Encrypt return nothing.
 */
#include "phone/PhoneTls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace tv::phone {

namespace {

// Takes the oldest queued OpenSSL error as text, or an empty string when none is queued, and
// clears the rest so a later message cannot pick up a stale entry.
QString sslErrorText()
{
    char text[256] = {};
    const unsigned long code = ERR_get_error();
    if (!code) return {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

} // namespace

// Freeing the connection also frees both BIOs handed to it, and it goes before the context it was
// made from.
struct PhoneTls::Private {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    BIO* in = nullptr;  // what the PC sent, for OpenSSL to read; owned by ssl
    BIO* out = nullptr; // what OpenSSL wrote, for the socket; owned by ssl
    ~Private()
    {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
};

PhoneTls::PhoneTls(const QByteArray& keyPem, const QByteArray& certificatePem)
    : d(std::make_unique<Private>())
{
    ERR_clear_error();
    d->context = SSL_CTX_new(TLS_server_method());
    if (!d->context) {
        fail(u"TLS set-up failed: "_s + sslErrorText());
        return;
    }
    SSL_CTX_set_min_proto_version(d->context, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(d->context, TLS1_3_VERSION);
    // The PC must send a certificate or the handshake fails, but the callback returns 1 for every
    // chain, so any certificate is taken; its DER is kept once established.
    SSL_CTX_set_verify(d->context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       [](int, X509_STORE_CTX*) { return 1; });
    SSL_CTX_set_num_tickets(d->context, 0); // no resumption: every link is a full handshake
    BIO* keyText = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    BIO* certificateText = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr);
    X509* certificate = PEM_read_bio_X509(certificateText, nullptr, nullptr, nullptr);
    // Short-circuiting stops at the first missing piece; the context keeps its own references once
    // both use calls succeed, so the local key and certificate can be freed below.
    const bool ok = key && certificate && SSL_CTX_use_certificate(d->context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(d->context, key) == 1;
    EVP_PKEY_free(key);
    X509_free(certificate);
    BIO_free(keyText);
    BIO_free(certificateText);
    // SSL_new is tried only when key and certificate were taken; otherwise the null connection
    // carries the failure to the check below.
    d->ssl = ok ? SSL_new(d->context) : nullptr;
    if (!d->ssl) {
        fail(u"the phone's key cannot be used: "_s + sslErrorText());
        return;
    }
    d->in = BIO_new(BIO_s_mem());
    d->out = BIO_new(BIO_s_mem());
    // The connection owns both BIOs from here on; accept state makes the first handshake call wait
    // for the PC's hello.
    SSL_set_bio(d->ssl, d->in, d->out);
    SSL_set_accept_state(d->ssl);
}

PhoneTls::~PhoneTls() = default;

void PhoneTls::fail(const QString& why)
{
    m_state = State::Failed;
    m_error = why;
}

QByteArray PhoneTls::pending()
{
    QByteArray bytes;
    char* data = nullptr;
    // Copies all that OpenSSL wrote so far and empties the buffer, so each byte goes to the socket
    // exactly once.
    const long size = BIO_get_mem_data(d->out, &data);
    if (size > 0) bytes = QByteArray(data, size);
    (void)BIO_reset(d->out);
    return bytes;
}

QByteArray PhoneTls::Feed(const QByteArray& cipher, QByteArray* plain)
{
    if (m_state == State::Failed) return {};
    if (!cipher.isEmpty()) BIO_write(d->in, cipher.constData(), int(cipher.size()));
    ERR_clear_error();
    // During the handshake, WANT_READ or WANT_WRITE only means more bytes from the PC are needed;
    // the handshake messages made so far are still returned so the PC can answer.
    if (m_state == State::Handshaking) {
        const int r = SSL_do_handshake(d->ssl);
        if (r != 1) {
            const int error = SSL_get_error(d->ssl, r);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                const QString detail = sslErrorText();
                fail(detail.isEmpty() ? u"protocol error"_s : detail);
            }
            return pending();
        }
        X509* peer = SSL_get1_peer_certificate(d->ssl);
        if (peer) {
            unsigned char* der = nullptr;
            const int size = i2d_X509(peer, &der);
            if (size > 0) m_peerCertificate = QByteArray(reinterpret_cast<const char*>(der), size);
            OPENSSL_free(der);
            X509_free(peer);
        }
        m_state = State::Established;
    }
    // Reads until no whole record is left; a partial record ends the loop without failing and is
    // completed by the next Feed.
    for (char buffer[16384];;) {
        size_t n = 0;
        if (SSL_read_ex(d->ssl, buffer, sizeof buffer, &n) != 1) {
            const int error = SSL_get_error(d->ssl, 0);
            if (error == SSL_ERROR_SSL) fail(u"a record that does not decrypt: "_s + sslErrorText());
            break;
        }
        plain->append(buffer, qsizetype(n));
    }
    return pending();
}

QByteArray PhoneTls::Encrypt(const QByteArray& plain)
{
    if (m_state != State::Established) return {};
    size_t written = 0;
    if (SSL_write_ex(d->ssl, plain.constData(), size_t(plain.size()), &written) != 1)
        fail(u"TLS write failed: "_s + sslErrorText());
    return pending();
}

} // namespace tv::phone
