// Fuzz target: the Bluetooth frame as the driver's reader collects it from a stream that arrives in
// pieces. The first byte picks the piece size; the rest is the stream from the phone.
#include "bluetooth/common/BlueFrame.h"

#include <QByteArray>
#include <cstdint>

namespace tv::fuzz {

void FuzzBlueFrame(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const qsizetype piece = data[0] % 64 + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    blue::FrameReader reader;
    qsizetype used = 0;
    while (used < stream.size() && reader.Current() == blue::FrameReader::State::NeedMore) {
        const qsizetype take = std::min(piece, stream.size() - used);
        const qsizetype n = reader.Append(stream.constData() + used, take);
        if (n < 0 || n > take) __builtin_trap();
        used += n;
        if (n < take && reader.Current() == blue::FrameReader::State::NeedMore) __builtin_trap();
    }
    const std::optional<qsizetype> announced =
        stream.size() >= blue::kHeaderSize ? blue::HeaderLength(stream.first(blue::kHeaderSize)) : std::nullopt;
    switch (reader.Current()) {
    case blue::FrameReader::State::NeedMore:
        // Only a stream shorter than its header or than the length the header announces.
        if (reader.Missing() < 1) __builtin_trap();
        if (stream.size() >= blue::kHeaderSize && (!announced || stream.size() >= *announced)) __builtin_trap();
        break;
    case blue::FrameReader::State::Broken:
        if (announced || used != blue::kHeaderSize) __builtin_trap();
        break;
    case blue::FrameReader::State::Complete: {
        // Exactly the announced bytes, never one past them, and the body re-encodes to the same frame.
        if (!announced || *announced != reader.Expected() || used != *announced) __builtin_trap();
        const QByteArray body = reader.Body();
        if (body != stream.mid(blue::kHeaderSize, *announced - blue::kHeaderSize)) __builtin_trap();
        if (blue::EncodeFrame(body) != stream.first(*announced)) __builtin_trap();
        if (const std::optional<QString> text = blue::DecodeUtf8(body); text && text->toUtf8() != body)
            __builtin_trap();
        break;
    }
    }
}

} // namespace tv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::FuzzBlueFrame(data, size);
    return 0;
}
