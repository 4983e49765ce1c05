// The TCP frame against bytes written by hand.
#include "device/Frame.h"

#include <QList>
#include <cstring>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Feeds `bytes` to the reader in pieces of the given sizes (the last size repeats).
ReplyFrameReader Feed(const QByteArray& bytes, QList<int> pieces)
{
    ReplyFrameReader reader;
    qsizetype at = 0;
    int i = 0;
    // Feeding stops once the reader reports a complete frame, so bytes after the frame are never
    // committed; the "bytes past the frame are ignored" row depends on this.
    while (at < bytes.size() && !reader.Complete()) {
        // The piece index is clamped to the last entry, so that size repeats, and each piece is
        // capped by the free room and the bytes left: pieces {3, 2, 4} over 12 bytes commit 3, 2,
        // 4 and then 3.
        const qsizetype want = std::min<qsizetype>(pieces[std::min<int>(i++, int(pieces.size()) - 1)],
                                                   std::min(reader.FreeSize(), bytes.size() - at));
        std::memcpy(reader.FreeSpace(), bytes.constData() + at, size_t(want));
        reader.Commit(want);
        at += want;
    }
    return reader;
}

// Each UTF-16 unit is written low byte first, and the terminating zero is not written, so u"OK"
// becomes the four bytes O, 0, K, 0.
QByteArray Utf16(const char16_t* text)
{
    QByteArray out;
    for (; *text; ++text) {
        out.append(char(*text & 0xFF));
        out.append(char(*text >> 8));
    }
    return out;
}

} // namespace

TEST(Frame, PingWithCounter12IsTwentyTwoBytes)
{
    // Seven units make 14 body bytes, plus the 8-byte header gives 22; only the seven length
    // digits after the first byte are checked.
    const QByteArray frame = EncodeCommandFrame(u"4 Nr:12"_s);
    ASSERT_EQ(frame.size(), 22);
    EXPECT_EQ(frame.mid(1, 7), "0000022");
    EXPECT_EQ(frame.mid(8), QByteArray("4\0 \0N\0r\0:\0001\0002\0", 14));
}

TEST(Frame, CommandBodiesAreUtf16LittleEndianWithoutTerminator)
{
    // "3 " + an emoji outside the BMP: a surrogate pair, low byte first.
    const QByteArray frame = EncodeCommandFrame(u"3 \U0001F600"_s);
    EXPECT_EQ(frame.mid(1, 7), "0000016");
    EXPECT_EQ(frame.mid(8), QByteArray("3\0 \0\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(EncodeCommandFrame(u"98"_s).size(), 12);
    // Seven digits cannot announce more than 9,999,999 bytes.
    EXPECT_TRUE(EncodeCommandFrame(QString(5'000'000, u'x')).isEmpty());
    // 4,999,995 units are 9,999,990 bytes, plus 8 gives 9,999,998, which fits in seven digits;
    // 5,000,000 units would need 10,000,008.
    EXPECT_EQ(EncodeCommandFrame(QString(4'999'995, u'x')).mid(1, 7), "9999998");
}

TEST(Frame, HeaderLengthReadsDigitsAfterTheFirstByte)
{
    // A leading space or plus sign is accepted, a minus sign gives a negative length, reading
    // stops at the first non-digit, and no digits at all give 0.
    const struct {
        const char* header;
        qsizetype length;
    } cases[] = {
        {"X0000022", 22}, {"0   0012", 12}, {"0+000012", 12},        {"0-000003", -3},
        {"000012ab", 12}, {"0abcdefg", 0},  {"09999999", 9'999'999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderLength(c.header), c.length) << c.header;
}

TEST(Frame, ReplyReaderCases)
{
    const QByteArray ok = "00000012" + Utf16(u"OK");
    // In every row FrameSize equals the bytes received: 8 when the header claims less, 12 when 100
    // are announced but 12 arrive, and 3 before a whole header.
    const struct {
        const char* name;
        QByteArray bytes;
        QList<int> pieces;
        bool complete;
        qsizetype frameSize;
        QString text;
    } cases[] = {
        {"whole", ok, {1000}, true, 12, u"OK"_s},
        {"first piece shorter than the header", ok, {3, 2, 4}, true, 12, u"OK"_s},
        {"one byte at a time", ok, {1}, true, 12, u"OK"_s},
        {"header only", "00000008", {8}, true, 8, u""_s},
        {"odd body loses its last byte", "00000013" + Utf16(u"OK") + "Z", {100}, true, 13, u"OK"_s},
        {"header claims less than itself", QByteArray("00000003"), {100}, true, 8, u""_s},
        {"bytes past the frame are ignored", ok + "\x41\0\x42\0", {100}, true, 12, u"OK"_s},
        {"never completes", "00000100" + Utf16(u"OK"), {100}, false, 12, u"OK"_s},
        {"shorter than a header", "000", {100}, false, 3, u""_s},
    };
    for (const auto& c : cases) {
        const ReplyFrameReader reader = Feed(c.bytes, c.pieces);
        EXPECT_EQ(reader.Complete(), c.complete) << c.name;
        EXPECT_EQ(reader.FrameSize(), c.frameSize) << c.name;
        EXPECT_EQ(reader.BodyText(), c.text) << c.name;
    }
}

// A reader on the buffer of an earlier one reads its own frame only: whatever the earlier frame left
// in the buffer is not taken for part of it.
TEST(Frame, ReaderOnAReusedBufferReadsOnlyItsOwnFrame)
{
    const QString longText = u"OK\t"_s + QString(60'000, u'x');
    const QByteArray body = Utf16(reinterpret_cast<const char16_t*>(longText.utf16()));
    ReplyFrameReader first;
    // 60,003 units give a 120,006-byte body, so the frame is 120,014 bytes with its length padded
    // to seven digits.
    const QByteArray frame = '0' + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
    for (qsizetype at = 0; at < frame.size();) {
        const qsizetype n = std::min(first.FreeSize(), frame.size() - at);
        std::memcpy(first.FreeSpace(), frame.constData() + at, size_t(n));
        first.Commit(n);
        at += n;
    }
    ASSERT_TRUE(first.Complete());
    for (const QByteArray& next : {QByteArray("00000012") + Utf16(u"OK"), QByteArray("00000008")}) {
        // The new reader gets a buffer that still holds the long frame, yet it must start
        // incomplete and take its length only from the header written next.
        ReplyFrameReader reader(first.TakeStorage());
        EXPECT_FALSE(reader.Complete());
        std::memcpy(reader.FreeSpace(), next.constData(), size_t(next.size()));
        reader.Commit(next.size());
        ASSERT_TRUE(reader.Complete());
        EXPECT_EQ(reader.BodyText(), next.size() > 8 ? u"OK"_s : QString());
        EXPECT_EQ(reader.FrameSize(), next.size());
        // Moving the reader back into first lets the next round take the same storage again, this
        // time for a header-only frame.
        first = std::move(reader);
    }
}

TEST(Frame, LargeReplyGrowsTheBufferAndStaysBounded)
{
    // 70,000 units: beyond the first 50,000-byte buffer.
    const QString text = u"OK\t"_s + QString(70'000, u'é');
    // 70,003 units are 140,006 bytes, fed in 4096-byte pieces, so the buffer has to grow while the
    // frame arrives.
    const QByteArray body = Utf16(reinterpret_cast<const char16_t*>(text.utf16()));
    const QByteArray frame = '0' + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
    const ReplyFrameReader reader = Feed(frame, {4096});
    ASSERT_TRUE(reader.Complete());
    EXPECT_EQ(reader.BodyText(), text);

    // A header that promises the most seven digits can say, followed by a trickle: the buffer never
    // offers more room than the promise.
    ReplyFrameReader liar;
    std::memcpy(liar.FreeSpace(), "09999999", 8);
    liar.Commit(8);
    qsizetype total = 8;
    // Each round fills all the room offered, and the bytes held plus the new room must stay within
    // the 9,999,999 the header announced, up to 200,000 bytes.
    while (total < 200'000) {
        const qsizetype n = liar.FreeSize();
        ASSERT_LE(total + n, 9'999'999);
        std::memset(liar.FreeSpace(), 'x', size_t(n));
        liar.Commit(n);
        total += n;
    }
    EXPECT_FALSE(liar.Complete());
    EXPECT_LE(liar.Received() + liar.FreeSize(), 9'999'999);
}
