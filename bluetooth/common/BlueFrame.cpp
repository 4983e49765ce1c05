/*
 * Frames go out as an eight-digit total length plus body. They come in piece by piece: the
 * FrameReader fills the header first, checks it with HeaderLength, then fills the body up to the
 * announced length. It ends Complete or Broken and never takes a byte past its frame, so the
 * caller keeps the rest for the next frame after Reset.
 */
#include "bluetooth/common/BlueFrame.h"

#include <QStringDecoder>

namespace blue {

QByteArray EncodeFrame(const QByteArray& body)
{
    // Example: a 5-byte body gives the total 13, so "0000000013", of which the last eight
    // characters "00000013" are kept.
    const QByteArray length = "00000000" + QByteArray::number(body.size() + kHeaderSize);
    return length.right(kHeaderSize) + body;
}

QByteArray EncodeTextFrame(const QString& text)
{
    return EncodeFrame(text.toUtf8());
}

std::optional<qsizetype> HeaderLength(const QByteArray& header)
{
    if (header.size() != kHeaderSize) return std::nullopt;
    qsizetype value = 0;
    for (const char c : header) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < kHeaderSize || value > kMaxFrameSize) return std::nullopt;
    return value;
}

qsizetype FrameReader::Append(const char* bytes, qsizetype size)
{
    qsizetype used = 0;
    while (m_state == State::NeedMore && used < size) {
        // Missing limits each take to the rest of the header or of the frame, so the bytes of a
        // following frame stay unused and are counted out of the return value.
        const qsizetype take = std::min(Missing(), size - used);
        m_bytes.append(bytes + used, take);
        used += take;
        // The header is checked once, when its eighth byte arrives; until then m_expected stays -1
        // and Missing counts toward the header.
        if (m_expected < 0 && m_bytes.size() == kHeaderSize) {
            const std::optional<qsizetype> length = HeaderLength(m_bytes);
            if (!length) {
                m_state = State::Broken;
                break;
            }
            m_expected = *length;
            m_bytes.reserve(m_expected);
        }
        if (m_expected >= 0 && m_bytes.size() == m_expected) m_state = State::Complete;
    }
    return used;
}

qsizetype FrameReader::Missing() const
{
    if (m_state != State::NeedMore) return 0;
    return m_expected < 0 ? kHeaderSize - m_bytes.size() : m_expected - m_bytes.size();
}

void FrameReader::Reset()
{
    m_bytes.clear();
    m_expected = -1;
    m_state = State::NeedMore;
}

std::optional<QString> DecodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace blue
