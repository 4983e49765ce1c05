#pragma once
// The phone's side of the two frames, written on its own (not shared with the PC's code) so that
// the PC and the phone cannot agree on a wrong byte.
//
// TCP (Wi-Fi, USB):  byte 0 unused ('0'), bytes 1-7 total length in ASCII digits, then the body
//                    as UTF-16LE.
// Bluetooth:         8 ASCII digits of total length in bytes (header included), then the body as
//                    UTF-8.

#include <QByteArray>
#include <QString>
#include <optional>

namespace tv::phone {

// Empty when the body is too long for the header's digits (the caller answers with an error).
QByteArray TcpFrame(const QByteArray& body);
QByteArray TcpTextFrame(const QString& text);
QByteArray BluetoothFrame(const QByteArray& body);

// Cuts a byte stream into frame bodies. A header that is not a plain count of digits, or that
// counts less than itself or more than the format can say, marks the stream as broken: the peer
// then is not speaking this protocol and the connection should be dropped.
class FrameSplitter {
public:
    enum class Kind { Tcp, Bluetooth };
    explicit FrameSplitter(Kind kind) : m_kind(kind) {}

    void Append(const QByteArray& bytes) { m_pending += bytes; }
    // The next complete body, if any.
    std::optional<QByteArray> Next();
    bool Broken() const { return m_broken; }

    // The text of a body of this kind.
    QString Text(const QByteArray& body) const;

private:
    Kind m_kind;
    QByteArray m_pending;
    bool m_broken = false;
};

} // namespace tv::phone
