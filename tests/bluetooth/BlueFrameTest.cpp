// The Bluetooth frame: "%08d" total length + UTF-8 body, and the strict reader.
#include "bluetooth/common/BlueFrame.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace blue;

TEST(BlueFrame, EncodesLengthAsEightDigitsAndBodyAsUtf8)
{
    EXPECT_EQ(EncodeTextFrame(u"98"_s), QByteArray("0000001098"));
    EXPECT_EQ(EncodeTextFrame({}), QByteArray("00000008"));
    // "ä" is two bytes, "😀" four: the length counts bytes, not characters.
    EXPECT_EQ(EncodeTextFrame(u"ä😀"_s), QByteArray("00000014") + "\xc3\xa4\xf0\x9f\x98\x80");
}

TEST(BlueFrame, HeaderTable)
{
    const struct {
        const char* header;
        qsizetype expected; // -1 = not a header
    } cases[] = {
        {"00000008", 8},  {"00000010", 10}, {"10000000", 10'000'000}, {"10000001", -1},
        {"99999999", -1}, {"00000007", -1}, {"00000000", -1},         {" 0000010", -1},
        {"-0000010", -1}, {"0000001a", -1}, {"0000010", -1},          {"+0000010", -1},
    };
    for (const auto& c : cases) {
        const auto length = HeaderLength(QByteArray(c.header));
        EXPECT_EQ(length.value_or(-1), c.expected) << c.header;
    }
}

TEST(BlueFrame, ReaderCollectsPiecesStopsAtTheFrameAndRefusesALyingHeader)
{
    FrameReader reader;
    const QByteArray stream = EncodeTextFrame(u"OK\tone"_s) + "00000010XX";
    qsizetype used = 0;
    // Byte by byte, the header split too.
    for (qsizetype i = 0; i < stream.size() && reader.Current() == FrameReader::State::NeedMore; ++i)
        used += reader.Append(stream.constData() + i, 1);
    ASSERT_EQ(reader.Current(), FrameReader::State::Complete);
    EXPECT_EQ(used, 14);
    EXPECT_EQ(reader.Body(), QByteArray("OK\tone"));

    reader.Reset();
    EXPECT_EQ(reader.Append("00000008", 8), 8);
    EXPECT_EQ(reader.Current(), FrameReader::State::Complete);
    EXPECT_TRUE(reader.Body().isEmpty());

    reader.Reset();
    reader.Append("99999999 and more", 17);
    EXPECT_EQ(reader.Current(), FrameReader::State::Broken);
    EXPECT_EQ(reader.Missing(), 0);
}

TEST(BlueFrame, Utf8IsStrict)
{
    EXPECT_EQ(DecodeUtf8("OK\t\xc3\xa4").value_or(u"?"_s), u"OK\tä"_s);
    EXPECT_FALSE(DecodeUtf8("OK\xff").has_value());
    EXPECT_FALSE(DecodeUtf8("OK\xc3").has_value());       // cut in the middle of a character
    EXPECT_FALSE(DecodeUtf8("\xed\xa0\x80").has_value()); // a lone surrogate
}
