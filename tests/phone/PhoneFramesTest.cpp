// The simulated phone's frames against bytes written by hand.
#include "phone/PhoneFrames.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv::phone;

TEST(PhoneFrames, WritesBothFrames)
{
    // Text frames carry UTF-16 little-endian. "OK\té" is four code units, eight bytes, and the
    // eight-byte header brings the total to 16. An empty string gives the header alone.
    EXPECT_EQ(TcpTextFrame(u"OK\té"_s), QByteArray("00000016O\0K\0\t\0\xE9\0", 16));
    EXPECT_EQ(TcpTextFrame(QString()), QByteArray("00000008"));
    // Bluetooth: eight digits of total length, UTF-8 body.
    EXPECT_EQ(BluetoothFrame(u"OK\té"_s.toUtf8()), QByteArray("00000013OK\t\xC3\xA9"));
    // 1000 body bytes plus the header make 1008, so the length counts the header too.
    EXPECT_EQ(BluetoothFrame(QByteArray(1000, 'x')).left(8), "00001008");
}

TEST(PhoneFrames, AReplyTooLongForSevenDigitsIsNoFrame)
{
    // A body of 9,999,991 bytes plus eight header bytes is the largest total that the seven digits
    // after the header's first byte can state.
    const QByteArray largest = TcpFrame(QByteArray(9'999'999 - 8, 'x'));
    EXPECT_EQ(largest.left(8), "09999999");
    EXPECT_EQ(largest.size(), 9'999'999);
    // One byte more cannot be said in the header: no frame rather than a header of eight digits.
    EXPECT_TRUE(TcpFrame(QByteArray(9'999'999 - 7, 'x')).isEmpty());
}

TEST(PhoneFrames, SplitsCommandsInAnyPieces)
{
    FrameSplitter tcp(FrameSplitter::Kind::Tcp);
    // Each command is one leading byte that is not part of the length ('X' in the first, '0' in
    // the second), seven digits giving a total of 12, and a four-byte UTF-16 body. Feeding one
    // byte at a time checks that Next waits for whole frames.
    const QByteArray two = QByteArray("X00000124\0 \0", 12) + QByteArray("000000129\08\0", 12);
    for (char byte : two)
        tcp.Append(QByteArray(1, byte));
    const auto first = tcp.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(tcp.Text(*first), u"4 "_s);
    const auto second = tcp.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(tcp.Text(*second), u"98"_s);
    EXPECT_FALSE(tcp.Next());
    EXPECT_FALSE(tcp.Broken());

    FrameSplitter bluetooth(FrameSplitter::Kind::Bluetooth);
    // The frame is 13 bytes in all: the header, "96", the two UTF-8 bytes of "é", and "x". The
    // first piece ends inside "é", so no frame is ready yet.
    bluetooth.Append("0000001396\xC3");
    EXPECT_FALSE(bluetooth.Next());
    bluetooth.Append("\xA9x");
    const auto body = bluetooth.Next();
    ASSERT_TRUE(body);
    EXPECT_EQ(bluetooth.Text(*body), u"96éx"_s);
}

TEST(PhoneFrames, HeadersThatAreNoFramesBreakTheStream)
{
    // Non-digits, a space among the digits, or a total shorter than the eight-byte header each
    // mark the splitter as broken, instead of leaving it waiting for more bytes.
    const struct {
        FrameSplitter::Kind kind;
        QByteArray bytes;
    } cases[] = {
        {FrameSplitter::Kind::Tcp, "0abcdefg"},       {FrameSplitter::Kind::Tcp, "0 000012"},
        {FrameSplitter::Kind::Tcp, "00000003"}, // shorter than its own header
        {FrameSplitter::Kind::Bluetooth, "0000000x"}, {FrameSplitter::Kind::Bluetooth, "00000007"},
    };
    for (const auto& c : cases) {
        FrameSplitter s(c.kind);
        s.Append(c.bytes);
        EXPECT_FALSE(s.Next()) << c.bytes.constData();
        EXPECT_TRUE(s.Broken()) << c.bytes.constData();
    }
}
