#pragma once
// The frame of the Bluetooth link: "%08d" total length (header included) + UTF-8 body.
//
// The reader is stricter than the format's first users were: a header that is not 8 ASCII digits,
// or that announces fewer than 8 or more than 10,000,000 bytes, marks the stream as broken (the
// peer is out of step and nothing after it can be trusted), so a lying header can never make the
// reader wait for, or allocate, more than that.

#include <QByteArray>
#include <QString>
#include <optional>

namespace blue {

inline constexpr qsizetype kHeaderSize = 8;
inline constexpr qsizetype kMaxFrameSize = 10'000'000;

// "00000000" + the decimal length, last 8 characters kept.
QByteArray EncodeFrame(const QByteArray& body);
QByteArray EncodeTextFrame(const QString& text);

// The total length a header announces, or nothing when it is not a valid header.
std::optional<qsizetype> HeaderLength(const QByteArray& header);

// Collects one frame from pieces of a stream.
class FrameReader {
public:
    enum class State { NeedMore, Complete, Broken };

    // Takes what belongs to the current frame; the number of bytes of `bytes` it used.
    qsizetype Append(const char* bytes, qsizetype size);
    State Current() const { return m_state; }
    // How many more bytes the frame needs (at least 1 while NeedMore).
    qsizetype Missing() const;
    // The total length the header announced; -1 until the header is complete.
    qsizetype Expected() const { return m_expected; }
    QByteArray Body() const { return m_bytes.mid(kHeaderSize); }
    void Reset();

private:
    QByteArray m_bytes;
    qsizetype m_expected = -1;
    State m_state = State::NeedMore;
};

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> DecodeUtf8(const QByteArray& bytes);

} // namespace blue
