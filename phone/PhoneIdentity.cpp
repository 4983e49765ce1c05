/*
 * Makes, stores and loads the phone's identity: an EC P-256 key with a self-signed certificate,
 * kept as PEM, with the public key also as DER. LoadOrCreate uses the stored file when it opens;
 * otherwise it creates an identity and writes it to a temporary name first, so the final name only
 * ever holds a completely written file. The other functions derive what the two sides compare: a
 * SHA-256 fingerprint of a public key, an 8-character code from both keys, and the public key
 * inside a DER certificate. Failures come back as an identity carrying an error text.
 */
#include "phone/PhoneIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv::phone {
namespace {

QByteArray memText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes are copied so the BIO can be freed afterwards.
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

QByteArray keyDer(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    // i2d_PUBKEY allocates the buffer because der starts null; it is freed once copied.
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return out;
}

// The PEM forms of a key and its certificate, and the key's DER.
void fill(PhoneIdentity& identity, EVP_PKEY* key, X509* certificate)
{
    BIO* keyOut = BIO_new(BIO_s_mem());
    BIO* certificateOut = BIO_new(BIO_s_mem());
    // No cipher is given, so the key PEM is unencrypted.
    PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certificateOut, certificate);
    identity.keyPem = memText(keyOut);
    identity.certificatePem = memText(certificateOut);
    identity.publicKeyDer = keyDer(key);
    BIO_free(keyOut);
    BIO_free(certificateOut);
}

// SHA-256 over a followed by b; with b empty it is the plain digest of a, and an empty result
// means a step failed.
QByteArray digest(const QByteArray& a, const QByteArray& b = {})
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, a.constData(), size_t(a.size())) == 1 &&
                    EVP_DigestUpdate(ctx, b.constData(), size_t(b.size())) == 1 &&
                    EVP_DigestFinal_ex(ctx, out, &size) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? QByteArray(reinterpret_cast<const char*>(out), int(size)) : QByteArray();
}

PhoneIdentity fromPem(const QByteArray& pem)
{
    PhoneIdentity identity;
    BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // The file holds the key and then the certificate, read from one BIO in that order; the
    // certificate must match the key.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    X509* certificate = key ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    if (key && certificate && X509_check_private_key(certificate, key) == 1)
        fill(identity, key, certificate);
    else
        identity.error = u"the key file does not parse"_s;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(in);
    return identity;
}

} // namespace

PhoneIdentity PhoneIdentity::Create()
{
    PhoneIdentity identity;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        unsigned char serial[16];
        RAND_bytes(serial, sizeof serial);
        // Clearing the top bit keeps the DER integer positive, as a certificate serial must be.
        serial[0] &= 0x7f;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(certificate));
        BN_free(bn);
        X509_NAME* name = X509_get_subject_name(certificate);
        static const unsigned char kName[] = "tellvane-phone";
        // Version value 2 means X.509 v3. Validity starts a day before now and runs about 20
        // years; issuer equals subject and the key signs its own certificate.
        ok = X509_set_version(certificate, 2) == 1 &&
             X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 3600) != nullptr &&
             X509_gmtime_adj(X509_getm_notAfter(certificate), 20L * 365 * 24 * 3600) != nullptr &&
             X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, kName, -1, -1, 0) == 1 &&
             X509_set_issuer_name(certificate, name) == 1 && X509_set_pubkey(certificate, key) == 1 &&
             X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok)
        fill(identity, key, certificate);
    else
        identity.error = u"cannot make a key"_s;
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

PhoneIdentity PhoneIdentity::LoadOrCreate(const QString& folder)
{
    const QString path = QDir(folder).filePath(u"phone-identity.pem"_s);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // At most 64 KiB is read; an unreadable file is reported with its path.
        PhoneIdentity identity = fromPem(file.read(64 * 1024));
        if (!identity.IsValid()) identity.error = path + u": "_s + identity.error;
        return identity; // a damaged file is the user's to look at: it is not replaced
    }
    if (!QDir().mkpath(folder)) {
        PhoneIdentity none;
        none.error = u"cannot make the folder "_s + folder;
        return none;
    }
    PhoneIdentity made = Create();
    if (!made.IsValid()) return made;
    const QByteArray target = QFile::encodeName(path);
    // The process id keeps two processes from writing the same temporary file.
    const QByteArray temporary = target + ".new" + QByteArray::number(::getpid());
    const QByteArray bytes = made.keyPem + made.certificatePem;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // fchmod sets 0600 whatever the umask did to open's mode, and also on a temporary file that
    // already existed; whole is true only when every byte went out in one write.
    bool whole = fd >= 0 && ::fchmod(fd, 0600) == 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0) ::close(fd);
    // Two phones started at once on one folder: the first one's key is the key.
    if (whole && ::link(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        // link fails when the target already exists: the phone that lost the race drops its key
        // and loads the winner's file, opening the file object again since its first open failed.
        if (file.open(QIODevice::ReadOnly)) return fromPem(file.read(64 * 1024));
        whole = false;
    }
    ::unlink(temporary.constData());
    // After a successful link the temporary name is just a second name for the data and is
    // removed; on a write failure the made identity is still returned, carrying the error.
    if (!whole) made.error = u"cannot write "_s + path;
    return made;
}

QString PhoneKeyFingerprint(const QByteArray& publicKeyDer)
{
    // 64 lowercase hex characters of a SHA-256 digest; empty when there is no key.
    return publicKeyDer.isEmpty() ? QString() : QString::fromLatin1(digest(publicKeyDer).toHex());
}

// The PC key is hashed before the phone key, so swapping them gives another code. Five digest
// bytes are 40 bits, spelt as 8 characters of 5 bits each from a 32-character alphabet, the last
// character from the lowest bits: if those are 9, the code ends in "B".
QString PhoneVerificationCode(const QByteArray& pcPublicKeyDer, const QByteArray& phonePublicKeyDer)
{
    static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    if (pcPublicKeyDer.isEmpty() || phonePublicKeyDer.isEmpty()) return {};
    const QByteArray d = digest(pcPublicKeyDer, phonePublicKeyDer);
    quint64 bits = 0;
    for (int i = 0; i < 5; ++i)
        bits = (bits << 8) | quint8(d.at(i));
    QString code(8, u' ');
    for (int i = 7; i >= 0; --i, bits >>= 5)
        code[i] = QChar::fromLatin1(kAlphabet[bits & 31]);
    return code;
}

QByteArray PhonePublicKeyOf(const QByteArray& certificateDer)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    X509* certificate = d2i_X509(nullptr, &in, long(certificateDer.size()));
    if (!certificate) return {};
    // get0 does not hand over the key, so only the certificate is freed.
    const QByteArray out = keyDer(X509_get0_pubkey(certificate));
    X509_free(certificate);
    return out;
}

} // namespace tv::phone
