// DeviceLink's transport against a phone of raw sockets and hand-written bytes.
#include "core/Notices.h"
#include "device/BluetoothBinding.h"
#include "tests/device/LinkFixture.h"
#include "tests/device/RawPhone.h"

#include <QThread>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

using Transport = LinkFixture;

// Builds a phone-side frame: the text as UTF-16LE behind the eight-byte header, so "OK" gives a
// 12-byte frame.
QByteArray Frame16(const QString& text)
{
    return RawPhone::Frame(RawPhone::Utf16(text));
}

} // namespace

TEST_F(Transport, PingFrameIsSentByteExact)
{
    // The phone answers every command with the frame of "OK" (8 header bytes plus 4 body bytes),
    // which is why SendCommand returns 12: it reports the reply frame's total length.
    RawPhone phone([](const QByteArray&) { return RawPhone::Reply(u"OK"_s); });
    PointAt(phone.Port());
    ASSERT_EQ(link->Connect(), 0);
    // "4 " and "Nr:12" go out as one body, "4 Nr:12": seven UTF-16 units or 14 bytes, so the frame
    // is 8 + 14 = 22 bytes.
    EXPECT_EQ(link->SendCommand(u"4 ", u"Nr:12"_s), 12);
    const QList<QByteArray> frames = phone.Frames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].size(), 22);
    // The first header byte is left unchecked; the rest is the seven-digit total length "0000022",
    // then each unit's low byte followed by its high byte.
    EXPECT_EQ(frames[0].mid(1), QByteArray("00000224\0 \0N\0r\0:\0001\0002\0", 21));
    EXPECT_EQ(link->Reply(), u"OK"_s);
}

TEST_F(Transport, ReplyFrames)
{
    // A reply of over 60000 characters, cut into two sends at byte 30000, so the body arrives
    // split across reads.
    const QByteArray big = Frame16(u"OK\t"_s + QString(60'000, u'x'));
    // Each case gives the pieces the phone sends (one send() each), SendCommand's expected result
    // and the reply text. A header declaring 5 still yields 8 and an empty reply. With 13
    // declared, the lone trailing 'Z' byte is dropped from the text. The emoji counts as two
    // UTF-16 units: 8 + 5 × 2 = 18.
    const struct {
        const char* name;
        QList<QByteArray> pieces;
        int result;
        QString reply;
    } cases[] = {
        {"exactly a header", {"00000008"}, 8, u""_s},
        {"in pieces, the first shorter than a header",
         {"000", "00012", QByteArray("O\0K\0", 4)},
         12,
         u"OK"_s},
        {"odd body", {"00000013" + RawPhone::Utf16(u"OK"_s) + "Z"}, 13, u"OK"_s},
        {"header shorter than itself", {"00000005", "abc"}, 8, u""_s},
        {"more than 50000 bytes",
         {big.left(30'000), big.mid(30'000)},
         int(big.size()),
         u"OK\t"_s + QString(60'000, u'x')},
        {"bytes past the frame", {Frame16(u"OK"_s) + Frame16(u"stale"_s)}, 12, u"OK"_s},
        {"non-BMP text", {Frame16(u"OK\t😀"_s)}, 18, u"OK\t😀"_s},
    };
    for (const auto& c : cases) {
        // A fresh phone per case listens on a new port, so PointAt must move the link there and
        // Connect must succeed again each round.
        RawPhone phone([&](const QByteArray&) { return RawAnswer{c.pieces}; });
        PointAt(phone.Port());
        ASSERT_EQ(link->Connect(), 0) << c.name;
        EXPECT_EQ(link->SendCommand(u"98"), c.result) << c.name;
        EXPECT_EQ(link->Reply(), c.reply) << c.name;
    }
}

// The tail of a reply that overran its frame must never be taken for the answer to the next
// command, also when the next command follows at once.
TEST_F(Transport, BytesPastAFrameAreNotTheNextAnswer)
{
    // The stale tail arrives either in the same send as the first frame or behind the second half
    // of a split reply.
    const QByteArray big = Frame16(u"OK\t"_s + QString(60'000, u'x'));
    const struct {
        const char* name;
        QList<QByteArray> pieces;
    } cases[] = {
        {"tail read with the frame", {Frame16(u"OK"_s) + Frame16(u"stale"_s)}},
        {"tail behind a frame read to its end", {big.left(30'000), big.mid(30'000) + Frame16(u"stale"_s)}},
    };
    for (const auto& c : cases) {
        int commands = 0;
        // Only the first command gets the case's pieces; every later one gets the frame of
        // "second", 8 + 6 × 2 = 20 bytes, which the second SendCommand must return.
        RawPhone phone([&](const QByteArray&) {
            return ++commands == 1 ? RawAnswer{c.pieces} : RawAnswer{{Frame16(u"second"_s)}};
        });
        PointAt(phone.Port());
        ASSERT_EQ(link->Connect(), 0) << c.name;
        EXPECT_GT(link->SendCommand(u"98"), 0) << c.name;
        EXPECT_EQ(link->SendCommand(u"98"), 20) << c.name;
        EXPECT_EQ(link->Reply(), u"second"_s) << c.name;
    }
}

TEST_F(Transport, ReplyThatNeverCompletesFailsAndClosesTheLink)
{
    // Each RawAnswer is {pieces, closeAfter, hold}. The first two cases keep the connection open
    // after an incomplete or absent reply; the last two close it mid-header or after a header
    // promising 20 bytes.
    const struct {
        const char* name;
        RawAnswer answer;
    } cases[] = {
        {"header promises more than comes", {{"00000100" + RawPhone::Utf16(u"OK"_s)}, false, true}},
        {"no reply at all", {{}, false, true}},
        {"closed mid-frame", {{"0000010"}, true, false}},
        {"closed after the header", {{"00000020"}, true, false}},
    };
    for (const auto& c : cases) {
        RawPhone phone([&](const QByteArray&) { return c.answer; });
        PointAt(phone.Port());
        // 300 ms bounds the wait in the held cases, where the phone neither finishes the frame nor
        // closes.
        link->SetReplyLimit(std::chrono::milliseconds(300));
        ASSERT_EQ(link->Connect(), 0) << c.name;
        EXPECT_EQ(link->SendCommand(u"98"), -1) << c.name;
        EXPECT_EQ(link->Reply(), u""_s) << c.name;
        // A late reply must never be taken for the answer to the next command.
        EXPECT_FALSE(link->IsOpen()) << c.name;
        // After such a failure the link is closed and marked for reconnection.
        EXPECT_TRUE(link->ReconnectNeeded()) << c.name;
    }
}

TEST_F(Transport, ConnectResults)
{
    // The phone is destroyed at the end of the block, leaving a port that refuses connections, so
    // Connect fails with -2 and logs it.
    int closedPort = 0;
    {
        RawPhone gone([](const QByteArray&) { return RawAnswer{}; });
        closedPort = gone.Port();
    }
    PointAt(closedPort);
    EXPECT_EQ(link->Connect(), -2);
    EXPECT_TRUE(LogText().contains(u"connect failed"_s));

    // A host that does not parse as an address fails with -4.
    link->SetHost(u"not an address"_s);
    EXPECT_EQ(link->Connect(), -4);

    // A link with no host answers Poll and Ping with -3 and never counts a ping.
    DeviceLink none;
    EXPECT_EQ(none.Poll(), -3);
    EXPECT_EQ(none.Ping(), -3);
    EXPECT_EQ(none.PingCounter(), 0);
}

TEST_F(Transport, PollOpensOnceAndReconnectsAfterAFailure)
{
    // Command "98" gets "OK"; any other command, here the ping, makes the phone close without
    // replying.
    RawPhone phone([](const QByteArray& frame) {
        return RawPhone::Text(frame) == u"98"_s ? RawPhone::Reply(u"OK"_s) : RawAnswer{{}, true, false};
    });
    PointAt(phone.Port());
    // The first poll opens the connection and the second reuses it, so the phone counts one
    // connection.
    EXPECT_EQ(link->Poll(), 0);
    EXPECT_EQ(link->Poll(), 0);
    EXPECT_EQ(phone.Connections(), 1);
    EXPECT_FALSE(link->ReconnectNeeded());
    // The phone hangs up on a ping: the link closes and the next poll opens a new connection.
    EXPECT_EQ(link->Ping(), -1);
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(link->Poll(), 0);
    EXPECT_EQ(phone.Connections(), 2);
    // Frames 0 and 1 are the two polls; frame 2 is the ping, which carries its counter as "Nr:1".
    EXPECT_EQ(RawPhone::Text(phone.Frames().at(2)), u"4 Nr:1"_s);
}

TEST_F(Transport, UsbModeUsesLoopbackAndSaysNothingOnConnect)
{
    RawPhone phone([](const QByteArray&) { return RawPhone::Reply(u"OK"_s); });
    PointAt(phone.Port());
    // Empties the recorder so the check below sees only what the USB poll announced.
    recorder.Take();
    DeviceLink usb;
    usb.SetUsbMode(true);
    EXPECT_EQ(usb.Poll(), 0);
    // In USB mode the host becomes the loopback address, whatever PointAt set.
    EXPECT_EQ(usb.Host(), u"127.0.0.1"_s);
    EXPECT_TRUE(recorder.Take().isEmpty());
    // The phone serves one connection at a time, and connecting now takes its answer to the offer
    // of encryption.
    usb.Close();

    // Over Wi-Fi the user is told where the phone is.
    ASSERT_EQ(link->Connect(), 0);
    const QList<Notice> told = recorder.Take();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, UM_STATUS);
    EXPECT_EQ(told[0].wParam, status::ConnectedWifi);
    EXPECT_EQ(told[0].text, u"127.0.0.1"_s);
}

TEST_F(Transport, SetHostClosesTheSocketAndSetsWifiMode)
{
    RawPhone phone([](const QByteArray&) { return RawPhone::Reply(u"OK"_s); });
    PointAt(phone.Port());
    ASSERT_EQ(link->Poll(), 0);
    EXPECT_TRUE(link->WifiMode());
    // A 150-character host is cut to 98, and setting a host closes the open link.
    link->SetHost(QString(150, u'1'));
    EXPECT_FALSE(link->IsOpen());
    EXPECT_TRUE(link->ReconnectNeeded());
    EXPECT_EQ(link->Host().size(), 98);
    // An empty host turns Wi-Fi mode off, and Poll then reports -3, as with no host.
    link->SetHost({});
    EXPECT_FALSE(link->WifiMode());
    EXPECT_EQ(link->Poll(), -3);
}

TEST_F(Transport, BatchedRepliesAreHandedOutInOrder)
{
    // Three records joined by the separator "\t@$@$@" come back in a single reply frame.
    RawPhone phone([](const QByteArray&) { return RawPhone::Reply(u"OK\ta\t@$@$@OK\tb\t@$@$@OK\tc"_s); });
    PointAt(phone.Port());
    ASSERT_EQ(link->Connect(), 0);
    ASSERT_GT(link->SendCommand(u"42"), 0);
    // After SplitBatch, Reply holds the first record and the other two are queued. Each TakeQueued
    // moves the next one into Reply and returns false once none are left.
    link->SplitBatch();
    EXPECT_EQ(link->Reply(), u"OK\ta"_s);
    EXPECT_EQ(link->QueuedRecords(), 2);
    EXPECT_TRUE(link->TakeQueued());
    EXPECT_EQ(link->Reply(), u"OK\tb"_s);
    EXPECT_TRUE(link->TakeQueued());
    EXPECT_EQ(link->Reply(), u"OK\tc"_s);
    EXPECT_FALSE(link->TakeQueued());
    EXPECT_EQ(phone.Frames().size(), 1);
}

TEST_F(Transport, ConcurrentCallersNeverShareAnExchangeOrAReply)
{
    // The phone echoes the argument; a frame of two interleaved commands would not parse.
    RawPhone phone(
        [](const QByteArray& frame) { return RawPhone::Reply(u"OK\t"_s + RawPhone::Text(frame).mid(2)); });
    PointAt(phone.Port());
    constexpr int kRounds = 300;
    std::atomic<int> mismatches{0};
    // Each thread calls 300 numbers with its own prefix and counts a mismatch when a call fails or
    // the echo is not its own number. 2 × 300 frames over one connection show the calls took turns
    // on one shared socket.
    auto caller = [&](QString prefix) {
        for (int i = 0; i < kRounds; ++i) {
            const QString number = prefix + QString::number(i);
            if (link->Call(number) != 0 || link->Reply() != u"OK\t"_s + number) ++mismatches;
        }
    };
    std::thread a(caller, u"+49"_s), b(caller, u"+33"_s);
    a.join();
    b.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(phone.Frames().size(), 2 * kRounds);
    EXPECT_EQ(phone.Connections(), 1);
}

TEST_F(Transport, BluetoothWithoutADriverBehavesAsAMissingDriver)
{
    // Bluetooth mode without a driver fails Connect, SendCommand and Poll alike with -1.
    DeviceLink bluetooth;
    bluetooth.SetBluetoothMode(true);
    EXPECT_EQ(bluetooth.Connect(), -1);
    EXPECT_EQ(bluetooth.SendCommand(u"98"), -1);
    EXPECT_EQ(bluetooth.Poll(), -1);
}

namespace {

// A driver that answers from a table, as the Bluetooth library would.
class FakeDriver : public BluetoothBinding {
public:
    // Reported as the driver's connection state; the last test sets it to false to make Connect
    // fail.
    bool connected = true;
    QString peer = u"00:11:22:33:44:55"_s;
    QStringList commands;
    bool IsConnected() override { return connected; }
    QString ConnectedTo() override { return peer; }
    // Logs each command and answers only "96"; any other command gets an empty reply.
    QString SendCommand(const QString& command) override
    {
        commands << command;
        return command == u"96"_s ? u"OK\t31\t4.4"_s : QString();
    }
    // Logs each binary command; only "30/p/1.jpg" returns bytes, any other gets an empty array.
    QByteArray SendBinCommand(const QString& command) override
    {
        commands << command;
        return command == u"30/p/1.jpg"_s ? QByteArray("\xFF\xD8\x01", 3) : QByteArray();
    }
};

} // namespace

TEST_F(Transport, BluetoothGoesThroughTheDriver)
{
    auto driver = std::make_shared<FakeDriver>();
    DeviceLink bluetooth;
    bluetooth.SetBluetoothMode(true);
    bluetooth.SetBluetoothBinding(driver);
    recorder.Take();

    EXPECT_EQ(bluetooth.Connect(), 0);
    EXPECT_EQ(bluetooth.SendCommand(u"96"), 9); // the reply's length in characters
    EXPECT_EQ(bluetooth.Reply(), u"OK\t31\t4.4"_s);
    EXPECT_EQ(bluetooth.SendCommand(u"98"), -1); // an empty reply is a failure
    EXPECT_EQ(bluetooth.BluetoothPeer(), u"00:11:22:33:44:55"_s);
    // The peer is asked for once and announced once.
    const QList<Notice> told = recorder.Take();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].wParam, status::ConnectedBluetooth);
    EXPECT_EQ(told[0].text, u"00:11:22:33:44:55"_s);

    TempFolder folder;
    // GetFile sends "30" plus the path through SendBinCommand and writes the bytes out; an empty
    // answer makes it return false.
    EXPECT_TRUE(bluetooth.GetFile(u"/p/1.jpg"_s, folder.file(u"1.jpg"_s)));
    EXPECT_EQ(readFile(folder.file(u"1.jpg"_s)),
              QByteArray("\xFF\xD8\x01", 3)); // three bytes are enough here
    EXPECT_FALSE(bluetooth.GetFile(u"/p/2.jpg"_s, folder.file(u"2.jpg"_s)));
    // The log holds only the two text commands and the two file commands, so neither Connect nor
    // BluetoothPeer sent one.
    EXPECT_EQ(driver->commands, (QStringList{u"96"_s, u"98"_s, u"30/p/1.jpg"_s, u"30/p/2.jpg"_s}));

    driver->connected = false;
    EXPECT_EQ(bluetooth.Connect(), -1);
}
