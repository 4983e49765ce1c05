/*
 * Builds outgoing command frames and collects incoming reply frames for the link's length-prefixed
 * framing. EncodeCommandFrameInto writes the eight-byte header and the UTF-16LE body straight into
 * a reusable array. ReplyFrameReader expects a fixed order of calls from the socket code:
 * FreeSpace or FreeSize, a receive into that space, then Commit. Commit parses the header with
 * HeaderLength once eight bytes are in. Complete, Body and BodyText then read only the bytes the
 * header announced.
 */
#include "device/Frame.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace tv {

QByteArray EncodeCommandFrame(QStringView commandText)
{
    QByteArray frame;
    // An empty argument makes the body the command text alone; a text too long for the header
    // leaves `frame` cleared and so returns an empty array.
    EncodeCommandFrameInto(frame, commandText, {});
    return frame;
}

bool EncodeCommandFrameInto(QByteArray& frame, QStringView code, QStringView argument)
{
    // Every exchange passes here: the header's digits are written in place, no text is built.
    const qsizetype total = kFrameHeaderSize + 2 * (code.size() + argument.size());
    // QStringView sizes count UTF-16 units, two bytes each. For code "AB" and argument "12" the
    // total is 8 + 2 * 4 = 16.
    if (total > kMaxFrameSize) {
        frame.clear();
        return false;
    }
    frame.resize(total);
    char* out = frame.data();
    out[0] = '0';
    qsizetype rest = total;
    // The digits are written right to left, and once `rest` reaches zero the rest are '0'. For 16:
    // out[7]='6', out[6]='1', out[1..5]='0'. The size check above keeps every total within seven
    // digits.
    for (int i = kFrameHeaderSize - 1; i >= 1; --i, rest /= 10)
        out[i] = char('0' + rest % 10);
    out += kFrameHeaderSize;
    for (const QStringView part : {code, argument}) {
        for (const QChar c : part) {
            // Each unit is written as it stands, so a surrogate pair goes out as two units.
            qToLittleEndian<quint16>(c.unicode(), out);
            out += 2;
        }
    }
    return true;
}

qsizetype HeaderLength(const char* header)
{
    // Byte 0 is never looked at. The range '\t'..'\r' together with ' ' is the C-locale set of
    // white space.
    int i = 1;
    while (i < kFrameHeaderSize && (header[i] == ' ' || (header[i] >= '\t' && header[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < kFrameHeaderSize && (header[i] == '+' || header[i] == '-')) {
        negative = header[i] == '-';
        ++i;
    }
    qsizetype value = 0;
    // Reading stops at the first non-digit or at byte 8, so body bytes are never read. "0000016"
    // gives 16, "   +12x" gives 12, and "abcdefg" gives 0.
    for (; i < kFrameHeaderSize && header[i] >= '0' && header[i] <= '9'; ++i)
        value = value * 10 + (header[i] - '0');
    return negative ? -value : value;
}

// Uninitialized is enough because only committed bytes are ever read.
ReplyFrameReader::ReplyFrameReader() : m_buffer(kInitialSize, Qt::Uninitialized) {}

ReplyFrameReader::ReplyFrameReader(QByteArray storage) : m_buffer(std::move(storage))
{
    if (m_buffer.size() < kInitialSize) m_buffer.resize(kInitialSize);
}

void ReplyFrameReader::ensureSpace()
{
    // The buffer grows only when it is full and the frame wants more. Before the header arrives,
    // m_expected is 99999, so a first growth goes from 50000 to 99999. Once the frame is complete,
    // FreeSize returns 0.
    if (m_received == m_buffer.size() && m_received < m_expected) {
        // Doubling keeps a large reply linear to read; the header's promise caps it, so a frame
        // that lies about its length costs at most what seven digits can say.
        m_buffer.resize(std::min(m_buffer.size() * 2, m_expected));
    }
}

char* ReplyFrameReader::FreeSpace()
{
    ensureSpace();
    return m_buffer.data() + m_received;
}

qsizetype ReplyFrameReader::FreeSize()
{
    ensureSpace();
    return m_buffer.size() - m_received;
}

void ReplyFrameReader::Commit(qsizetype received)
{
    // The clamp makes a negative count add nothing and keeps m_received within the buffer.
    m_received += std::clamp<qsizetype>(received, 0, m_buffer.size() - m_received);
    // The header is parsed once; its length replaces the 99999 placeholder.
    if (!m_headerSeen && m_received >= kFrameHeaderSize) {
        m_headerSeen = true;
        m_expected = HeaderLength(m_buffer.constData());
    }
}

qsizetype ReplyFrameReader::FrameSize() const
{
    if (!m_headerSeen) return m_received;
    // An announced length below 8 (for example 3, or a negative one) counts as 8, which gives an
    // empty body. Bytes past the announced length are dropped.
    return std::min(m_received, std::max<qsizetype>(m_expected, kFrameHeaderSize));
}

QByteArray ReplyFrameReader::Body() const
{
    const qsizetype size = FrameSize();
    if (size <= kFrameHeaderSize) return {};
    return m_buffer.mid(kFrameHeaderSize, size - kFrameHeaderSize);
}

QString ReplyFrameReader::BodyText() const
{
    QString text;
    BodyTextInto(text);
    return text;
}

void ReplyFrameReader::BodyTextInto(QString& text) const
{
    const qsizetype size = FrameSize();
    // For example, 11 body bytes give 5 units.
    const qsizetype units = size <= kFrameHeaderSize ? 0 : (size - kFrameHeaderSize) / 2;
    text.resize(units);
    const char* in = m_buffer.constData() + kFrameHeaderSize;
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i)
        out[i] = qFromLittleEndian<quint16>(in + 2 * i);
}

} // namespace tv
