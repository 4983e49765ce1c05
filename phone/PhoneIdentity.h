#pragma once
// The simulated phone's own key and certificate for the encrypted link, and the verification code
// it shows while it waits to be paired. The phone stands apart from the program's code, so the
// little it needs of the key handling is its own (OpenSSL), made to give the same results:
//
//   fingerprint        SHA-256 over the public key's DER form (SubjectPublicKeyInfo), hex
//   verification code  SHA-256 over the PC's public key then the phone's (DER), first 40 bits as
//                      8 characters of "23456789ABCDEFGHJKLMNPQRSTUVWXYZ", most significant first
//
// The identity is "phone-identity.pem" (private key, then certificate; mode 0600) in the phone's
// key folder, made at the first start.

#include <QByteArray>
#include <QString>

namespace tv::phone {

struct PhoneIdentity {
    QByteArray keyPem;
    QByteArray certificatePem;
    QByteArray publicKeyDer;
    QString error;

    bool IsValid() const { return !keyPem.isEmpty() && !certificatePem.isEmpty() && !publicKeyDer.isEmpty(); }

    static PhoneIdentity LoadOrCreate(const QString& folder);
    static PhoneIdentity Create();
};

QString PhoneKeyFingerprint(const QByteArray& publicKeyDer);
QString PhoneVerificationCode(const QByteArray& pcPublicKeyDer, const QByteArray& phonePublicKeyDer);
// The public key (DER) of a certificate given as DER; empty when it does not parse.
QByteArray PhonePublicKeyOf(const QByteArray& certificateDer);

} // namespace tv::phone
