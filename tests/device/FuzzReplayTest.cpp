// Replays the reply-reader fuzz target over a corpus of hand-made streams, so that the target
// builds and runs in every test run, also where no fuzzer is installed.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>

namespace tv::fuzz {
void FuzzDeviceReply(const std::uint8_t* data, std::size_t size);
}

namespace {

void Replay(const QByteArray& bytes)
{
    tv::fuzz::FuzzDeviceReply(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              std::size_t(bytes.size()));
}

} // namespace

TEST(FuzzReplay, HandMadeStreams)
{
    const QByteArray ok("00000012O\0K\0", 12);
    const QByteArray corpus[] = {
        QByteArray(),
        QByteArray("\x05", 1),
        "\x01" + ok,
        "\x03" + QByteArray("0-000005garbage"),
        "\x07" + QByteArray("09999999") + QByteArray(120'000, 'x'),
        "\x02" + QByteArray("0   0020O\0K\0\t\0@\0$\0@\0$\0@\0", 22),
        "\x40" + QByteArray("00000009O"),
        "\x01" + QByteArray("0abcdefg\t\0[\0", 12),
        "\x10" + QByteArray(200, '\0'),
    };
    for (const QByteArray& input : corpus)
        Replay(input);
    // Every byte as a piece size over a batched message record.
    QByteArray body;
    for (QChar c : QStringLiteral("OK\tE1\t+49\rx\tb\t20240230250000\t1\t@$@$@OK\tn\t0151[M]\tp"))
        body.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QByteArray frame = '0' + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
    for (int first = 0; first < 256; first += 37)
        Replay(char(first) + frame);
    SUCCEED();
}
