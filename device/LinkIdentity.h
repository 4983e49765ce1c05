#pragma once
// The key and certificate with which this installation meets its phones on an encrypted link, and
// the two ways the keys are shown to people: the fingerprint and the verification code.
//
// The identity is one file, "link-identity.pem" in the data folder (mode 0600): an EC P-256 private
// key and a self-signed certificate for it, made at the first use. Without a data folder (a test
// that sets none) the link gets a key made for this run alone.
//
// Fingerprint: SHA-256 over the DER form of a public key (SubjectPublicKeyInfo), 64 lower-case hex
// digits. Pairing pins this fingerprint, not the certificate, so that a certificate renewed for
// the same key stays trusted. Verification code: SHA-256 over the PC's public key followed by the
// phone's (both DER), its first 40 bits as 8 characters of the alphabet "23456789ABCDEFGHJKLMNPQRS
// TUVWXYZ" (no 0/O, no 1/I), most significant first; the phone computes the same.

#include <QByteArray>
#include <QString>

namespace tv {

inline constexpr char16_t kIdentityFileName[] = u"link-identity.pem";

struct LinkIdentity {
    QByteArray keyPem;         // the private key (PKCS #8 PEM); never logged, never shown
    QByteArray certificatePem; // the self-signed certificate
    QByteArray publicKeyDer;   // SubjectPublicKeyInfo of the key
    QByteArray certificateDer;
    QString error; // why there is none

    bool IsValid() const { return !keyPem.isEmpty() && !certificatePem.isEmpty() && !publicKeyDer.isEmpty(); }

    // Reads the identity file in `folder`, making it first when there is none. A file that is there
    // but does not parse is kept (renamed to ".kept") and a new identity made: the phones then ask
    // to be paired again, which is better than no encrypted link at all.
    static LinkIdentity LoadOrCreate(const QString& folder);
    // A key and certificate that live in memory only.
    static LinkIdentity CreateEphemeral();
    // Parses the PEM text of a key followed by its certificate; invalid (with error) when either
    // is missing or they do not belong together.
    static LinkIdentity FromPem(const QByteArray& pem);
};

// SHA-256 of a public key's DER form in hex; empty for an empty key.
QString KeyFingerprint(const QByteArray& publicKeyDer);
// SHA-256 of a certificate's DER form in hex (what the connection guide's QR code carries).
QString CertificateFingerprint(const QByteArray& certificateDer);
// The short form for log lines and windows: the first 16 hex digits in groups of four.
QString ShortFingerprint(const QString& fingerprint);
// The 8-character code both sides show at a pairing.
QString VerificationCode(const QByteArray& pcPublicKeyDer, const QByteArray& phonePublicKeyDer);

// What the connection guide's QR code carries, so that a phone that scans it knows where this PC
// listens and can check the PC's certificate without comparing codes:
//   "tellvane:pc?host=<IPv4 address>&port=<wifiport>&cert=sha256:<64 hex digits>"
QString PairingQrText(const QString& host, int port, const QString& certificateFingerprint);

// The public key (DER) inside a certificate given as DER; empty when it does not parse.
QByteArray PublicKeyOfCertificate(const QByteArray& certificateDer);

} // namespace tv
