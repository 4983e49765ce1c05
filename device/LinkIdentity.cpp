/*
 * Makes, stores and reads the installation's EC key and self-signed certificate, and derives from
 * public keys what people compare: fingerprints, the verification code and the QR text.
 * makeIdentity builds a key and certificate, and fill turns both into the PEM and DER fields of
 * LinkIdentity. LoadOrCreate reads the identity file through FromPem. When the file is missing or
 * unreadable it makes a new identity and places it with writeNewPrivateFile, which never
 * overwrites an existing file; when another process wins that race, the second attempt reads that
 * process's file. The fingerprint and code functions all hash DER bytes with sha256.
 */
#include "device/LinkIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// One overload per OpenSSL type, so Owned<T> releases each object with its matching free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(ASN1_INTEGER* p) const { ASN1_INTEGER_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

// The data pointer points into the BIO's own memory, so it is copied before the BIO is freed.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

// With a null output pointer, i2d_PUBKEY allocates the buffer itself; it is released after the
// copy. The result is empty on failure.
QByteArray derOfPublicKey(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return out;
}

// The same allocation rule applies as for the public key; the result is empty on failure.
QByteArray derOfCertificate(X509* certificate)
{
    unsigned char* der = nullptr;
    const int size = i2d_X509(certificate, &der);
    if (size <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return out;
}

// Hashes `a` followed by `b` without joining them first; with `b` left empty, it is the hash of
// `a` alone. It returns empty if any step fails.
QByteArray sha256(const QByteArray& a, const QByteArray& b = {})
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx, a.constData(), size_t(a.size())) == 1 &&
              EVP_DigestUpdate(ctx, b.constData(), size_t(b.size())) == 1 &&
              EVP_DigestFinal_ex(ctx, digest, &size) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? QByteArray(reinterpret_cast<const char*>(digest), int(size)) : QByteArray();
}

// A P-256 key and a certificate for it, signed by itself, valid from yesterday (a phone whose
// clock is behind) for twenty years.
// The PEM and DER forms of a key and its certificate.
void fill(LinkIdentity& identity, EVP_PKEY* key, X509* certificate)
{
    Owned<BIO> keyText(BIO_new(BIO_s_mem()));
    Owned<BIO> certificateText(BIO_new(BIO_s_mem()));
    // A null cipher writes the private key PEM without a passphrase. If a write fails, the field
    // stays empty and IsValid is false.
    PEM_write_bio_PrivateKey(keyText.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certificateText.get(), certificate);
    identity.keyPem = bioBytes(keyText.get());
    identity.certificatePem = bioBytes(certificateText.get());
    identity.publicKeyDer = derOfPublicKey(key);
    identity.certificateDer = derOfCertificate(certificate);
}

LinkIdentity makeIdentity()
{
    LinkIdentity identity;
    Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Owned<X509> certificate(X509_new());
    if (!key || !certificate) {
        identity.error = u"cannot make a key"_s;
        return identity;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit serial positive as a DER INTEGER.
    serial[0] &= 0x7f;
    Owned<ASN1_INTEGER> serialNumber(ASN1_INTEGER_new());
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, serialNumber.get());
    BN_free(bn);
    // The host name is cut to 40 units, so the common name stays within the usual 64-character
    // bound for CN.
    const QByteArray commonName = "Tellvane " + QSysInfo::machineHostName().left(40).toUtf8();
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // The chain stops at the first failing call. Version value 2 means X.509 v3, issuer equals
    // subject, and the validity runs from one day before now to 20 × 365 days after now. Leap days
    // are not counted.
    const bool ok =
        X509_set_version(certificate.get(), 2) == 1 &&
        X509_set_serialNumber(certificate.get(), serialNumber.get()) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 20L * 365 * 24 * 3600) != nullptr &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()),
                                   int(commonName.size()), -1, 0) == 1 &&
        X509_set_issuer_name(certificate.get(), name) == 1 && X509_set_pubkey(certificate.get(), key.get()) == 1 &&
        X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) {
        identity.error = u"cannot make a certificate"_s;
        return identity;
    }
    fill(identity, key.get(), certificate.get());
    return identity;
}

// Writes `bytes` to `path` readable by the user alone, whole or not at all; false when the file
// is already there (another process made it first) or cannot be written.
bool writeNewPrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The process id keeps two processes from writing the same temporary file; O_TRUNC empties one
    // left by an earlier run with the same id.
    const QByteArray temporary = target + ".new" + QByteArray::number(::getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600); // whatever the umask says
    qsizetype written = 0;
    // The loop resumes partial writes and retries after EINTR; an error or a zero-byte write ends
    // it, and the file then counts as not whole.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    // The bytes reach the disk before the final name can point at them.
    const bool whole = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // link() does not replace: of two processes making the file at once, one wins and the other
    // loads what it made.
    const bool placed = whole && ::link(temporary.constData(), target.constData()) == 0;
    ::unlink(temporary.constData());
    // When the target already exists, link fails and nothing is placed. The temporary name is
    // removed either way.
    return placed;
}

} // namespace

LinkIdentity LinkIdentity::CreateEphemeral()
{
    return makeIdentity();
}

LinkIdentity LinkIdentity::FromPem(const QByteArray& pem)
{
    LinkIdentity identity;
    Owned<BIO> in(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    // The key is read first and the certificate after it from the same BIO, so the text must hold
    // them in that order.
    Owned<X509> certificate(key ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || !certificate) {
        identity.error = u"the key or the certificate does not parse"_s;
        return identity;
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        identity.error = u"the certificate is not that of the key"_s;
        return identity;
    }
    fill(identity, key.get(), certificate.get());
    return identity;
}

LinkIdentity LinkIdentity::LoadOrCreate(const QString& folder)
{
    if (folder.isEmpty()) return CreateEphemeral();
    const QString path = QDir(folder).filePath(QString::fromUtf16(kIdentityFileName));
    // A second attempt covers a file placed by another process between the open and the link. For
    // example, attempt 0 finds no file, its link fails because the file now exists, and attempt 1
    // reads that file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // At most 64 KiB is read, which is ample for one key and one certificate.
            LinkIdentity identity = FromPem(file.read(64 * 1024));
            file.close();
            if (identity.IsValid()) {
                // A copy restored from a backup may have lost its mode.
                if (file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                return identity;
            }
            // An unparsable file moves aside, replacing any earlier ".kept" copy, and a new
            // identity is made in its place.
            const QString kept = path + u".kept"_s;
            QFile::remove(kept);
            QFile::rename(path, kept);
        }
        LinkIdentity made = makeIdentity();
        if (!made.IsValid()) return made;
        if (writeNewPrivateFile(path, made.keyPem + made.certificatePem)) return made;
        // The identity stays valid here, because `error` is not part of IsValid: the caller gets a
        // working key together with the message.
        if (!QFileInfo::exists(path)) {
            made.error = u"cannot write "_s + path;
            return made; // usable for this run; the next start tries again
        }
        // Another process wrote it first: take its identity.
    }
    // Reached when the file exists on both attempts but cannot be opened or parsed, and writing a
    // new one also fails.
    LinkIdentity none;
    none.error = u"cannot read "_s + path;
    return none;
}

QString KeyFingerprint(const QByteArray& publicKeyDer)
{
    if (publicKeyDer.isEmpty()) return {};
    // toHex gives lower case, 64 digits for a SHA-256 digest.
    return QString::fromLatin1(sha256(publicKeyDer).toHex());
}

QString CertificateFingerprint(const QByteArray& certificateDer)
{
    if (certificateDer.isEmpty()) return {};
    return QString::fromLatin1(sha256(certificateDer).toHex());
}

QString ShortFingerprint(const QString& fingerprint)
{
    QString out;
    // "a1b2c3d4e5f6a7b8..." becomes "a1b2:c3d4:e5f6:a7b8"; a shorter text gives fewer groups and
    // no trailing colon.
    for (qsizetype i = 0; i < 16 && i < fingerprint.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += u':';
        out += fingerprint.at(i);
    }
    return out;
}

QString VerificationCode(const QByteArray& pcPublicKeyDer, const QByteArray& phonePublicKeyDer)
{
    static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // The order matters: the PC key goes first, so swapping the arguments gives another code.
    const QByteArray digest = sha256(pcPublicKeyDer, phonePublicKeyDer);
    if (digest.size() < 5 || pcPublicKeyDer.isEmpty() || phonePublicKeyDer.isEmpty()) return {};
    quint64 bits = 0;
    // The first five digest bytes form a 40-bit number, most significant byte first.
    for (int i = 0; i < 5; ++i)
        bits = (bits << 8) | quint8(digest.at(i));
    QString code(8, u' ');
    // The code is filled from the end: code[7] takes the lowest five bits and code[0] the highest.
    // Low bits 00011 put kAlphabet[3] at code[7].
    for (int i = 7; i >= 0; --i, bits >>= 5)
        code[i] = QChar::fromLatin1(kAlphabet[bits & 31]);
    return code;
}

QString PairingQrText(const QString& host, int port, const QString& certificateFingerprint)
{
    // The values go in as given, without URL encoding.
    return u"tellvane:pc?host=%1&port=%2&cert=sha256:%3"_s.arg(host).arg(port).arg(certificateFingerprint);
}

QByteArray PublicKeyOfCertificate(const QByteArray& der)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
    // Bytes after the first certificate are ignored. X509_get0_pubkey returns a borrowed key, so
    // it is not freed here.
    Owned<X509> certificate(d2i_X509(nullptr, &in, long(der.size())));
    if (!certificate) return {};
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    return key ? derOfPublicKey(key) : QByteArray();
}

} // namespace tv
