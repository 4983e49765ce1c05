// bluewave's server against its simulated kit (replies assembled from the kit's chunks, no reply
// limit, the phone dropping and coming back) and against a kit whose steps fail one by one.
#include "bluetooth/bluewave/WaveServer.h"

#include "tests/bluetooth/RadioPhone.h"
#include "tests/support/TestSupport.h"

#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace blue;
using namespace tv::test;

namespace {

// Each test starts with the server created and a simulated phone already connected on a socket
// inside a fresh temporary folder. TearDown closes the server and removes the variable, so later
// tests do not inherit this socket.
class Wave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Create and before the phone connects. The simulated kit and the RadioPhone
        // then meet on the same socket path.
        qputenv("TELLVANE_SIM_WIDCOMM", socket.toLocal8Bit());
        // Create returns 0 on success. On any other result, the assertion message shows LastError
        // so the cause is visible.
        ASSERT_EQ(server.Create(true, logs.path(), nullptr), 0) << server.LastError().toStdString();
        phone = std::make_unique<RadioPhone>(socket);
        // waitFor polls, so the connection may finish asynchronously after the phone opens the
        // socket.
        ASSERT_TRUE(waitFor([&] { return server.IsConnected(); }));
    }
    void TearDown() override
    {
        server.Close();
        qunsetenv("TELLVANE_SIM_WIDCOMM");
    }
    // Reads the log that Create wrote under logs/ in the folder it was given. Tests match fixed
    // phrases in it.
    QString Log() { return QString::fromLatin1(readFile(logs.file(u"logs/bluewave.txt"_s))); }
    // SendText blocks until a reply frame completes, so it runs on its own thread. Receive then
    // takes the outgoing frame: 8 header bytes plus the UTF-8 command, so 10 bytes for "98". This
    // way the command has surely gone out before the test answers.
    std::future<QString> Send(const QString& command)
    {
        auto answer = std::async(std::launch::async, [this, command] { return server.SendText(command); });
        phone->Receive(8 + command.toUtf8().size());
        return answer;
    }
    // Only shows that no answer came within 100 ms. It proves the exchange is still open at that
    // moment, not that it would never end.
    static bool Waiting(std::future<QString>& answer)
    {
        return answer.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
    }

    // Declaration order matters: socket is built from logs, and server holds its kit before SetUp
    // runs.
    TempFolder logs;
    QString socket = logs.file(u"radio"_s);
    WaveServer server{MakeWidcommKit()};
    std::unique_ptr<RadioPhone> phone;
};

} // namespace

TEST_F(Wave, AReplyInPiecesCompletesOnlyWithItsLastByteHoweverLateItComes)
{
    EXPECT_EQ(server.Port(), 5);
    EXPECT_EQ(server.ConnectedTo(), u"0:1a:7d:da:71:b"_s);

    auto answer = Send(u"98"_s);
    // Three bytes, fewer than the 8-byte header, so no length is known yet.
    phone->Send("000"); // shorter than the header
    EXPECT_TRUE(Waiting(answer));
    // Completes the header "00000013". The length counts the header itself: 13 = 8 + 5, so five
    // more text bytes are due ("OK\tE1").
    phone->Send("00013OK");
    EXPECT_TRUE(Waiting(answer)); // no time limit: still waiting for "\tE1"
    phone->Send("\tE1");
    EXPECT_EQ(answer.get(), u"OK\tE1"_s);

    // A frame longer than the kit's frame size arrives in several chunks.
    const QByteArray text(1000, 'x');
    answer = Send(u"98"_s);
    // 1008 = 8 header bytes + 1000 text bytes.
    phone->Send("00001008" + text);
    EXPECT_EQ(answer.get(), QString::fromLatin1(text));

    answer = Send(u"98"_s);
    // A length of 8 announces a header with no text, so the answer is an empty string.
    phone->Send("00000008");
    EXPECT_EQ(answer.get(), QString());

    const QString log = Log();
    EXPECT_TRUE(log.contains(u"BT CreateServer OK:5"_s));
    EXPECT_TRUE(log.contains(u"Event received: CONNECTED "_s));
    // The announced length of the first reply, 13, is logged as the number of bytes expected.
    EXPECT_TRUE(log.contains(u"BT Excepted bytes:13"_s));
    EXPECT_TRUE(log.contains(u"BT Recv bytes:127"_s));
}

// The length 10 announces two text bytes, so "OK" is the answer and "AY" is discarded with an
// OVERFLOW line in the log.
TEST_F(Wave, BytesBeyondTheAnnouncedLengthAreDropped)
{
    auto answer = Send(u"98"_s);
    phone->Send("00000010OKAY");
    EXPECT_EQ(answer.get(), u"OK"_s);
    EXPECT_TRUE(Log().contains(u"OVERFLOW!!!"_s));
    // The next exchange starts a frame of its own.
    answer = Send(u"98"_s);
    // 11 = 8 + 3 gives "YES". The dropped "AY" did not prefix this frame's header.
    phone->Send("00000011YES");
    EXPECT_EQ(answer.get(), u"YES"_s);
}

TEST_F(Wave, APhoneThatDropsReleasesTheExchangeAndMayComeBack)
{
    auto answer = Send(u"98"_s);
    // Seven bytes, one short of a header, before the phone disappears.
    phone->Send("0000002"); // half a header, then gone
    phone->HangUp();
    // The blocked SendText returns an empty string rather than waiting on.
    EXPECT_EQ(answer.get(), QString());
    EXPECT_EQ(server.LastError(), u"Disconnected"_s);
    EXPECT_TRUE(waitFor([&] { return !server.IsConnected(); }));
    EXPECT_EQ(server.ConnectedTo(), QString());
    // With no phone, SendText returns at once, and its error text differs from the one left by the
    // drop.
    EXPECT_EQ(server.SendText(u"98"_s), QString());
    EXPECT_EQ(server.LastError(), u"Disconnected cannot send"_s);

    // A new phone on the same socket is accepted without another Create, and it reports the same
    // address.
    phone = std::make_unique<RadioPhone>(socket);
    ASSERT_TRUE(waitFor([&] { return server.IsConnected(); }));
    EXPECT_EQ(server.ConnectedTo(), u"0:1a:7d:da:71:b"_s);
    answer = Send(u"98"_s);
    phone->Send("00000010OK");
    EXPECT_EQ(answer.get(), u"OK"_s);
}

TEST_F(Wave, CloseReleasesAWaitingExchangeAndWithdrawsTheService)
{
    auto answer = Send(u"98"_s);
    // Close returns 0 and also releases the SendText still waiting, with an empty answer.
    EXPECT_EQ(server.Close(), 0);
    EXPECT_EQ(answer.get(), QString());
    EXPECT_TRUE(phone->Closed());
    EXPECT_FALSE(server.IsConnected());
    // A fresh phone cannot connect, so the service is no longer offered.
    EXPECT_FALSE(RadioPhone(socket).Connected());
    // The instance can offer the service again.
    ASSERT_EQ(server.Create(false, logs.path(), nullptr), 0);
    phone = std::make_unique<RadioPhone>(socket);
    EXPECT_TRUE(waitFor([&] { return server.IsConnected(); }));
}

namespace {

// A kit whose step number `failing` fails (with code 40 + step where the step returns a code).
class FailingKit : public WidcommKit {
public:
    // Steps: 1 SCN assignment, 2 to 6 the SDP record calls in order, 7 security level, 8 opening
    // the port, 9 closing it. Any other number makes no step fail.
    explicit FailingKit(int failing) : m_failing(failing) {}

    std::unique_ptr<KitRfcommIf> MakeRfcommIf() override
    {
        struct If : KitRfcommIf {
            int failing;
            bool AssignScnValue(const QByteArray&, int, const QString&) override { return failing != 1; }
            // This SCN becomes the server's Port when Create succeeds.
            int Scn() const override { return 9; }
            bool SetSecurityLevelNone(const QString&, bool) override { return failing != 7; }
        };
        auto i = std::make_unique<If>();
        i->failing = m_failing;
        return i;
    }
    std::unique_ptr<KitSdpService> MakeSdpService() override
    {
        struct Sdp : KitSdpService {
            int failing;
            // For example, with failing = 4, AddRFCommProtocolDescriptor returns 44 and every
            // other record call returns 0.
            int code(int step) const { return failing == step ? 40 + step : 0; }
            int AddServiceClassIdList(const QByteArray&) override { return code(2); }
            int AddServiceName(const QByteArray&) override { return code(3); }
            int AddRFCommProtocolDescriptor(int) override { return code(4); }
            int MakePublicBrowseable() override { return code(5); }
            int CommitRecord() override { return code(6); }
        };
        auto s = std::make_unique<Sdp>();
        s->failing = m_failing;
        return s;
    }
    std::unique_ptr<KitRfcommPort> MakeRfcommPort(KitPortCallbacks&) override
    {
        struct Port : KitRfcommPort {
            int failing;
            int OpenServer(int, int) override { return failing == 8 ? 48 : 0; }
            // The comma operator stores 0 in *written, then returns 1.
            int Write(const char*, int, int* written) override { return *written = 0, 1; }
            // Never reports a connection, so these servers never see a phone.
            bool IsConnected(BdAddress*) override { return false; }
            void HangUp() override {}
            int Close() override { return failing == 9 ? 49 : 0; }
        };
        auto p = std::make_unique<Port>();
        p->failing = m_failing;
        return p;
    }

private:
    int m_failing;
};

} // namespace

TEST(WaveCreate, EachFailingStepHasItsCodeAndText)
{
    TempFolder logs;
    // Each case pairs a failing step with the value Create must return and the text LastError must
    // hold.
    const struct {
        int step;
        int result;
        QString error;
    } cases[] = {
        {1, -1, u"ERROR - SCN assignment failed"_s},
        {2, -1, u"AddServiceClassIdList() failed, error code 42"_s},
        {3, -1, u"AddServiceName() failed, error code 43"_s},
        {4, -1, u"AddRFCommProtocolDescriptor() failed, error code 44"_s},
        {5, -1, u"MakePublicBrowseable() failed, error code 45"_s},
        {6, -1, u"CommitRecord() failed, error code 46"_s},
        {7, -2, u"Error setting security level"_s},
        {8, -3, u"Cannot open the RFCOMM port, error code 48"_s},
        {9, 0, QString()},
    };
    for (const auto& c : cases) {
        // A new server per case, so no state carries from one failing Create to the next.
        WaveServer server(std::make_unique<FailingKit>(c.step));
        EXPECT_EQ(server.Create(false, logs.path(), nullptr), c.result) << c.step;
        EXPECT_EQ(server.LastError(), c.error) << c.step;
        // Port shows the kit's SCN 9 only after a successful Create; a failed Create leaves it 0.
        // Step 9 fails only in Close, so Create succeeds.
        EXPECT_EQ(server.Port(), c.result == 0 ? 9 : 0) << c.step;
    }
    // A port that will not close keeps the service and says why.
    WaveServer server(std::make_unique<FailingKit>(9));
    ASSERT_EQ(server.Create(false, logs.path(), nullptr), 0);
    // A failing port close makes Close return -1, with the kit's code 49 in the text.
    EXPECT_EQ(server.Close(), -1);
    EXPECT_EQ(server.LastError(), u"Chat Port close failed,error code 49"_s);
}
