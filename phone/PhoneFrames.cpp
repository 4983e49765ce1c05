/*
 * Builds outgoing frames in the TCP and Bluetooth formats and cuts incoming bytes back into
 * bodies; a FrameSplitter buffers bytes until a header and the whole body it counts are there.
 */
#include "phone/PhoneFrames.h"

namespace tv::phone {

namespace {

constexpr int kMaxLength = 9'999'999;
constexpr qint64 kMaxBluetoothLength = 99'999'999;

} // namespace

QByteArray TcpFrame(const QByteArray& body)
{
    const qsizetype total = 8 + body.size();
    if (total > kMaxLength) return {};
    // The count includes the 8-byte header: a 12-byte body gives total 20 and the header
    // "00000020".
    return '0' + QByteArray::number(total).rightJustified(7, '0') + body;
}

QByteArray TcpTextFrame(const QString& text)
{
    QByteArray body;
    body.reserve(text.size() * 2);
    for (QChar c : text) {
        // Each UTF-16 code unit goes low byte first.
        body.append(char(c.unicode() & 0xFF));
        body.append(char(c.unicode() >> 8));
    }
    return TcpFrame(body);
}

QByteArray BluetoothFrame(const QByteArray& body)
{
    if (8 + body.size() > kMaxBluetoothLength) return {};
    // Zeros are prefixed and the last 8 characters kept: total 20 becomes "00000020".
    return ("00000000" + QByteArray::number(8 + body.size())).right(8) + body;
}

std::optional<QByteArray> FrameSplitter::Next()
{
    if (m_broken || m_pending.size() < 8) return std::nullopt;
    const QByteArray digits = m_kind == Kind::Tcp ? m_pending.mid(1, 7) : m_pending.left(8);
    qint64 length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            m_broken = true;
            return std::nullopt;
        }
        length = length * 10 + (c - '0');
    }
    // A header counts at least itself, so anything below 8 breaks the stream; broken stays set and
    // every later call returns nothing.
    if (length < 8 || length > kMaxLength) {
        m_broken = true;
        return std::nullopt;
    }
    // An incomplete frame stays buffered for the next call.
    if (m_pending.size() < length) return std::nullopt;
    QByteArray body = m_pending.mid(8, length - 8);
    m_pending.remove(0, length);
    return body;
}

QString FrameSplitter::Text(const QByteArray& body) const
{
    if (m_kind == Kind::Bluetooth) return QString::fromUtf8(body);
    QString text;
    text.reserve(body.size() / 2);
    // A trailing odd byte is dropped.
    for (qsizetype i = 0; i + 1 < body.size(); i += 2)
        text.append(QChar(char16_t(uchar(body[i]) | (uchar(body[i + 1]) << 8))));
    return text;
}

} // namespace tv::phone
