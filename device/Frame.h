#pragma once
// The frame of the TCP link (Wi-Fi and USB), both directions:
//
//   offset 0   1 byte    not read by anyone; we send '0'
//   offset 1   7 bytes   total frame length in bytes, header included, ASCII digits, leading zeros
//   offset 8   n bytes   body: UTF-16LE text, no terminator, no byte-order mark
//
// A command body is the two-character command code followed directly by its argument.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <utility>

namespace tv {

inline constexpr int kFrameHeaderSize = 8;
// Seven digits cannot say more.
inline constexpr qsizetype kMaxFrameSize = 9'999'999;

// The frame of a command text; an empty array when the text is too long for the header.
QByteArray EncodeCommandFrame(QStringView commandText);
// The same for the text `code` followed by `argument` (without joining them first), written into
// `frame`, whose buffer serves again when no one else holds it (a link sends one frame per
// exchange); false, with `frame` empty, when the text is too long.
bool EncodeCommandFrameInto(QByteArray& frame, QStringView code, QStringView argument);

// The length a header announces: bytes 1 to 7, leading white space and a sign allowed, reading
// stops at the first non-digit. `header` must hold at least 8 bytes.
qsizetype HeaderLength(const char* header);

// Collects the bytes of one reply frame as they arrive. The socket code asks for free space,
// receives into it and commits what came; the reader knows when the frame is complete.
// Memory is bounded by the largest length a header can announce plus one receive.
class ReplyFrameReader {
public:
    static constexpr qsizetype kInitialSize = 50'000;

    ReplyFrameReader();
    // Receives into `storage` (a buffer an earlier reader gave back), grown to the initial size if
    // smaller: a link that exchanges many short replies allocates none per reply.
    explicit ReplyFrameReader(QByteArray storage);
    // The buffer, for the next reader; the reader is empty afterwards.
    QByteArray TakeStorage() { return std::exchange(m_buffer, {}); }

    // Where the next receive may write, and how much; either call makes room when the buffer is
    // full and the frame is not.
    char* FreeSpace();
    qsizetype FreeSize();
    void Commit(qsizetype received);

    // All bytes of the frame are in (or more: bytes past the frame are ignored).
    bool Complete() const { return m_received >= m_expected; }
    qsizetype Received() const { return m_received; }
    // What the header announced; 99999 until the header is in.
    qsizetype Expected() const { return m_expected; }

    // The bytes that belong to the frame: what the header announced, or everything received when
    // the header claims less than itself.
    qsizetype FrameSize() const;
    // The body bytes of the frame.
    QByteArray Body() const;
    // The body as text: floor(body bytes / 2) UTF-16LE units (an odd last byte is lost).
    QString BodyText() const;
    // The same written into `text`, whose buffer serves again when no one else holds it.
    void BodyTextInto(QString& text) const;

private:
    void ensureSpace();

    QByteArray m_buffer;
    qsizetype m_received = 0;
    qsizetype m_expected = 99'999;
    bool m_headerSeen = false;
};

} // namespace tv
