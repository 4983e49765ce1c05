// The Wi-Fi listener against raw datagrams and a raw acceptance socket on the loopback.
#include "device/WifiListener.h"

#include "device/LinkSwitch.h"
#include "tests/device/LinkFixture.h"
#include "tests/device/RawPhone.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

QByteArray Utf16(const QString& text, bool zero = false)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    if (zero) bytes.append(2, '\0');
    return bytes;
}

struct TextCase {
    const char* what;
    QByteArray datagram;
    QString code;
    bool accepted;
};

TEST(WifiAnnouncement, TextAndCodeAsTheListenerReadsThem)
{
    const QList<TextCase> cases = {
        {"exact", Utf16(u"TVL12345"_s), u"12345"_s, true},
        {"with terminating zero", Utf16(u"TVL12345"_s, true), u"12345"_s, true},
        {"seven characters fill 20 bytes", Utf16(u"TVL1234567"_s), u"1234567"_s, true},
        {"empty datagram", QByteArray(), u"12345"_s, false},
        {"one byte", QByteArray("T"), u"12345"_s, false},
        {"odd last byte is one more unit", Utf16(u"TVL1234"_s) + '5', u"12345"_s, true},
        {"19 bytes", Utf16(u"TVL1234"_s) + QByteArray("5\0\0\0\0", 5), u"12345"_s, true},
        {"wrong code", Utf16(u"TVL12346"_s), u"12345"_s, false},
        {"other case", Utf16(u"TVLabc"_s), u"ABC"_s, false},
        {"trailing space", Utf16(u"TVL12345 "_s), u"12345"_s, false},
        {"lower-case prefix", Utf16(u"tvl12345"_s), u"12345"_s, false},
        {"invalid UTF-16", Utf16(u"TVL"_s) + QByteArray("\x00\xD8", 2), u"12345"_s, false},
        {"empty code matches nothing", Utf16(u"TVL"_s), QString(), false},
        {"bytes past 20 are never read", Utf16(u"TVL1234567"_s) + Utf16(u"8"_s), u"12345678"_s, false},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(WifiListener::CheckCode(WifiListener::AnnouncementText(c.datagram), c.code), c.accepted)
            << c.what;
}

TEST(WifiAnnouncement, OnlyLocalNetworkSenders)
{
    const QList<std::pair<const char*, bool>> cases = {
        {"127.0.0.1", true},      {"127.9.9.9", true},      {"10.1.2.3", true},     {"172.16.0.1", true},
        {"172.31.255.254", true}, {"192.168.178.20", true}, {"169.254.10.1", true}, {"172.32.0.1", false},
        {"8.8.8.8", false},       {"192.169.0.1", false},   {"100.64.0.1", false},  {"224.0.0.1", false},
    };
    for (const auto& [address, local] : cases)
        EXPECT_EQ(WifiListener::IsLocalSender(QHostAddress(QString::fromLatin1(address)).toIPv4Address()),
                  local)
            << address;
}

TEST(GuessLimiter, CountsWithinAMinuteBlocksTenMinutesAndWarnsOncePerAttack)
{
    using namespace std::chrono;
    GuessLimiter limiter;
    const steady_clock::time_point t0 = steady_clock::now();
    const std::uint32_t guesser = 0x0A000001, other = 0x0A000002;
    // Four wrong codes in a minute, the fifth only when the first has left the minute.
    for (const int at : {0, 15, 30, 45, 61}) {
        EXPECT_EQ(limiter.Admit(guesser, t0 + seconds(at)), GuessLimiter::Verdict::Check) << at;
        EXPECT_FALSE(limiter.WrongCode(guesser, t0 + seconds(at)).senderBlocked) << at;
    }
    EXPECT_TRUE(limiter.WrongCode(guesser, t0 + seconds(62)).senderBlocked);
    EXPECT_EQ(limiter.Admit(guesser, t0 + seconds(62) + minutes(10) - seconds(1)),
              GuessLimiter::Verdict::SenderBlocked);
    EXPECT_EQ(limiter.Admit(other, t0 + seconds(63)), GuessLimiter::Verdict::Check);
    EXPECT_EQ(limiter.Admit(guesser, t0 + seconds(62) + minutes(10)), GuessLimiter::Verdict::Check);

    // 30 wrong codes in a minute from 30 senders: everyone paused for a minute, one warning.
    const steady_clock::time_point t1 = t0 + minutes(20);
    GuessLimiter::Outcome last;
    for (std::uint32_t sender = 1; sender <= 30; ++sender) {
        last = limiter.WrongCode(0xC0A80000 + sender, t1 + seconds(sender));
        EXPECT_EQ(last.paused, sender == 30) << sender;
    }
    EXPECT_TRUE(last.warn);
    EXPECT_EQ(limiter.Admit(other, t1 + seconds(89)), GuessLimiter::Verdict::Paused);
    EXPECT_EQ(limiter.Admit(other, t1 + seconds(90)), GuessLimiter::Verdict::Check);
    // The same attack going on: paused again, no second warning.
    for (std::uint32_t sender = 31; sender <= 60; ++sender)
        last = limiter.WrongCode(0xC0A80000 + sender, t1 + seconds(90));
    EXPECT_TRUE(last.paused);
    EXPECT_FALSE(last.warn);
    // After ten quiet minutes a new attack is a new warning; the old senders are forgotten.
    const steady_clock::time_point t2 = t1 + seconds(90) + minutes(11);
    EXPECT_EQ(limiter.Admit(other, t2), GuessLimiter::Verdict::Check);
    EXPECT_EQ(limiter.Remembered(), 0);
    for (std::uint32_t sender = 61; sender <= 90; ++sender)
        last = limiter.WrongCode(0xC0A80000 + sender, t2);
    EXPECT_TRUE(last.warn);
}

// A listener on a free port, the code "12345", and phones that announce from loopback addresses
// and take the acceptance on the same port number.
class WifiListenerTest : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        Settings s = currentSettings();
        s.WifiCode = u"12345"_s;
        publishSettings(s);
        link = std::make_unique<DeviceLink>();
        listener = std::make_unique<WifiListener>(*link);
        listener->SetAcceptInterval(std::chrono::milliseconds(0));
        ASSERT_TRUE(listener->Start(0));
        ASSERT_GT(listener->Port(), 0);
    }
    void TearDown() override
    {
        listener.reset();
        LinkFixture::TearDown();
    }
    // Sends one datagram from `from` to the listener.
    void Announce(const QByteArray& datagram, const QString& from = u"127.0.0.1"_s)
    {
        QUdpSocket phone;
        ASSERT_TRUE(phone.bind(QHostAddress(from), 0));
        ASSERT_EQ(phone.writeDatagram(datagram, QHostAddress::LocalHost, listener->Port()), datagram.size());
    }
    // Waits until the listener accepted `count` phones in all.
    bool AcceptedTimes(int count)
    {
        return waitFor([&] { return listener->Acceptances() >= count; });
    }
    // Waits until the listener has dealt with `count` datagrams in all.
    bool Handled(int count)
    {
        return waitFor([&] { return listener->Datagrams() >= count; });
    }
    // Restarts the listener on a clock that moves only when the test says.
    void UseTestClock()
    {
        listener->Stop();
        listener->SetClock([this] { return start + std::chrono::milliseconds(elapsed.load()); });
        ASSERT_TRUE(listener->Start(0));
    }
    void Advance(std::chrono::milliseconds by) { elapsed += by.count(); }

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> elapsed{0};

    std::unique_ptr<WifiListener> listener;
};

TEST_F(WifiListenerTest, RefusesBadDatagramsThenTakesTheRightPhone)
{
    UseTestClock();
    const int before = int(LogText().size());
    Announce(QByteArray());
    Announce(Utf16(u"TVL12345"_s) + QByteArray(5, '\0')); // 21 bytes
    Announce(QByteArray(65000, 'A'));
    Announce(Utf16(u"TVL12346"_s));
    Announce(Utf16(u"TVL12345"_s, true));
    ASSERT_TRUE(AcceptedTimes(1));
    EXPECT_EQ(listener->Acceptances(), 1);
    EXPECT_EQ(link->Host(), u"127.0.0.1"_s);
    EXPECT_TRUE(link->WifiMode());

    // The first refusal is logged at once; the others wait for the minute's summary.
    QString log = LogText().mid(before);
    EXPECT_EQ(log.count(u"Refusing Wifi"_s), 1) << log.toStdString();
    EXPECT_EQ(log.count(u"Refusing Wifi from 127.0.0.1: Connections code does not match"_s), 1);
    // Nobody took the acceptance: the phone is still the host, and the failure is logged.
    EXPECT_TRUE(log.contains(u"SendWifiAccept connect err:"_s));
    bool statusShown = false;
    for (const Notice& n : recorder.Take())
        statusShown |= n.message == UM_STATUS && n.wParam == status::Info &&
                       n.text == u"Refusing Wifi: Connections code does not match"_s;
    EXPECT_TRUE(statusShown);

    Advance(std::chrono::seconds(61));
    Announce(Utf16(u"TVL1"_s));
    ASSERT_TRUE(Handled(6));
    log = LogText().mid(before);
    EXPECT_EQ(log.count(u"Refusing Wifi"_s), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Refusing Wifi: 4 announcements from 1 senders since the last such line, the last "
                             u"from 127.0.0.1: 2 too long, 2 wrong codes"_s))
        << log.toStdString();
}

TEST_F(WifiListenerTest, SendsTheAcceptanceBytesAndFollowsTwoPhones)
{
    for (const QString& phoneAddress : {u"127.0.0.2"_s, u"127.0.0.3"_s, u"127.0.0.2"_s}) {
        QTcpServer acceptance;
        ASSERT_TRUE(acceptance.listen(QHostAddress(phoneAddress), listener->Port()));
        const int count = listener->Acceptances();
        Announce(Utf16(u"TVL12345"_s), phoneAddress);
        ASSERT_TRUE(waitFor([&] { return acceptance.hasPendingConnections(); }));
        QTcpSocket* socket = acceptance.nextPendingConnection();
        QByteArray received;
        ASSERT_TRUE(waitFor([&] {
            received += socket->readAll();
            return socket->state() != QAbstractSocket::ConnectedState || received.size() > 7;
        }));
        received += socket->readAll();
        EXPECT_EQ(received, QByteArray("TVL 1 1")) << phoneAddress.toStdString();
        ASSERT_TRUE(AcceptedTimes(count + 1));
        ASSERT_TRUE(waitFor([&] { return link->Host() == phoneAddress; })) << phoneAddress.toStdString();
    }
}

TEST_F(WifiListenerTest, RefusesSendersOutsideTheLocalNetworkAndFloods)
{
    listener->SetAcceptInterval(std::chrono::hours(1));
    const int before = int(LogText().size());
    Announce(Utf16(u"TVL12345"_s));
    ASSERT_TRUE(AcceptedTimes(1));
    // A flood of right announcements from another phone: within the interval none is taken.
    for (int i = 0; i < 200; ++i)
        Announce(Utf16(u"TVL12345"_s), u"127.0.0.4"_s);
    Announce(Utf16(u"TVL0"_s));
    ASSERT_TRUE(Handled(202));
    EXPECT_EQ(listener->Acceptances(), 1);
    EXPECT_EQ(link->Host(), u"127.0.0.1"_s);
    // One line for the whole flood, not one a datagram.
    const QString log = LogText().mid(before);
    EXPECT_EQ(log.count(u"Refusing Wifi"_s), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Refusing Wifi from 127.0.0.4: too many announcements"_s));
}

TEST_F(WifiListenerTest, ACodeSweepFromOneSenderIsCutOffAfterFiveCodes)
{
    UseTestClock();
    const int before = int(LogText().size());
    // 127.0.0.5 tries codes in turn; the right one comes sixth and is not even looked at.
    for (int code = 10000; code < 10005; ++code)
        Announce(Utf16(u"TVL"_s + QString::number(code)), u"127.0.0.5"_s);
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.5"_s);
    for (int code = 10005; code < 10100; ++code)
        Announce(Utf16(u"TVL"_s + QString::number(code)), u"127.0.0.5"_s);
    ASSERT_TRUE(Handled(101));
    EXPECT_EQ(listener->Acceptances(), 0);
    EXPECT_TRUE(link->Host().isEmpty());

    // An honest phone with the right code is taken while the guesser is ignored.
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.6"_s);
    ASSERT_TRUE(AcceptedTimes(1));
    EXPECT_EQ(link->Host(), u"127.0.0.6"_s);
    QString text = LogText().mid(before);
    EXPECT_EQ(text.count(u"Refusing Wifi"_s), 1) << text.toStdString();

    // Still ignored after 9 minutes; taken again after 10, and the minute's summary says why.
    Advance(std::chrono::minutes(9));
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.5"_s);
    ASSERT_TRUE(Handled(103));
    EXPECT_EQ(listener->Acceptances(), 1);
    text = LogText().mid(before);
    EXPECT_TRUE(text.contains(u"Refusing Wifi: 101 announcements from 1 senders since the last such line, the last "
                              u"from 127.0.0.5: 4 wrong codes, 97 from ignored senders; 1 senders ignored for 10 "
                              u"minutes after 5 wrong codes in a minute"_s))
        << text.toStdString();
    Advance(std::chrono::minutes(1));
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.5"_s);
    ASSERT_TRUE(AcceptedTimes(2));
    EXPECT_EQ(link->Host(), u"127.0.0.5"_s);
    // Only the pause of the whole listener tells the user.
    for (const Notice& n : recorder.Take())
        EXPECT_FALSE(n.message == UM_STATUS && n.wParam == status::CodeGuessing);
}

TEST_F(WifiListenerTest, AFloodFromManySendersPausesTheListenerAndTellsTheUserOnce)
{
    UseTestClock();
    // 10 senders, 3 wrong codes each: none reaches its own limit, together they reach 30.
    for (int round = 0; round < 3; ++round)
        for (int sender = 10; sender < 20; ++sender)
            Announce(Utf16(u"TVL9999"_s + QString::number(round)), u"127.0.1.%1"_s.arg(sender));
    ASSERT_TRUE(Handled(30));
    // Paused: even the right code from a phone never seen is ignored, and more guesses are not counted.
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.7"_s);
    for (int sender = 20; sender < 60; ++sender)
        Announce(Utf16(u"TVL99999"_s), u"127.0.1.%1"_s.arg(sender));
    ASSERT_TRUE(Handled(71));
    EXPECT_EQ(listener->Acceptances(), 0);

    // After the minute the pause ends; a second flood soon after does not tell the user again.
    Advance(std::chrono::seconds(61));
    Announce(Utf16(u"TVL12345"_s), u"127.0.0.7"_s);
    ASSERT_TRUE(AcceptedTimes(1));
    for (int sender = 60; sender < 90; ++sender)
        Announce(Utf16(u"TVL99999"_s), u"127.0.1.%1"_s.arg(sender));
    ASSERT_TRUE(Handled(102));
    int warnings = 0;
    for (const Notice& n : recorder.Take())
        warnings += n.message == UM_STATUS && n.wParam == status::CodeGuessing;
    EXPECT_EQ(warnings, 1);
    const QString text = LogText();
    EXPECT_TRUE(text.contains(u"30 wrong codes in a minute: every announcement ignored for a minute"_s))
        << text.toStdString();
}

TEST_F(WifiListenerTest, StopFreesThePortAndRestartsCleanly)
{
    const std::uint16_t port = listener->Port();
    WifiListener second(*link);
    EXPECT_FALSE(second.Start(port)); // the port is taken
    EXPECT_TRUE(LogText().contains(u"bind err:"_s));
    for (int i = 0; i < 20; ++i) {
        listener->Stop();
        EXPECT_FALSE(listener->Running());
        ASSERT_TRUE(listener->Start(port));
    }
    Announce(Utf16(u"TVL12345"_s));
    EXPECT_TRUE(AcceptedTimes(1));
}

} // namespace

namespace {

// Switching links on a link to a raw phone: USB goes to 127.0.0.1 at Port, so the same phone
// serves both links here.
class LinkSwitchTest : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::Any, 0));
        settings.wifiport = probe.localPort();
        probe.close();
        settings.Port = phone.Port();
        settings.WifiCode = u"12345"_s;
        publishSettings(settings);
        link = std::make_unique<DeviceLink>();
        links = std::make_unique<LinkSwitch>(*link);
    }
    void TearDown() override
    {
        links.reset();
        LinkFixture::TearDown();
    }

    RawPhone phone{[](const QByteArray&) { return RawPhone::Reply(u"OK"_s); }};
    Settings settings;
    std::unique_ptr<LinkSwitch> links;
};

TEST_F(LinkSwitchTest, SameSettingsKeepTheConnectionAndAChangedLinkReconnects)
{
    links->Apply(settings);
    ASSERT_TRUE(links->Listener().Running());
    EXPECT_EQ(links->Listener().Port(), settings.wifiport);
    link->SetHost(u"127.0.0.1"_s); // as an accepted announcement does
    ASSERT_EQ(link->Poll(), 0);
    for (int i = 0; i < 3; ++i) {
        links->Apply(settings);
        EXPECT_TRUE(link->IsOpen());
        ASSERT_EQ(link->Poll(), 0);
    }
    EXPECT_EQ(phone.Connections(), 1);

    // Wi-Fi to USB: the Wi-Fi connection goes, the next poll opens the bridge's port.
    settings.EnableUSB = true;
    links->Apply(settings);
    EXPECT_FALSE(links->Listener().Running());
    EXPECT_FALSE(link->WifiMode());
    EXPECT_TRUE(link->UsbMode());
    EXPECT_FALSE(link->IsOpen());
    ASSERT_EQ(link->Poll(), 0);
    links->Apply(settings);
    ASSERT_EQ(link->Poll(), 0);
    EXPECT_EQ(phone.Connections(), 2);

    // Back to Wi-Fi: the USB connection goes; nothing to connect to until a phone announces itself.
    settings.EnableUSB = false;
    links->Apply(settings);
    EXPECT_TRUE(links->Listener().Running());
    EXPECT_FALSE(link->UsbMode());
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(link->Poll(), -3);

    // A lost Wi-Fi link empties the host and keeps a listener waiting.
    link->SetHost(u"127.0.0.1"_s);
    links->Stop();
    links->LinkLost();
    EXPECT_TRUE(link->Host().isEmpty());
    EXPECT_TRUE(links->Listener().Running());

    // No code: no listener; Bluetooth wins over USB.
    settings.WifiCode.clear();
    links->Apply(settings);
    EXPECT_FALSE(links->Listener().Running());
    settings.EnableUSB = settings.EnableBT = true;
    links->Apply(settings);
    EXPECT_FALSE(link->UsbMode());
}

} // namespace
