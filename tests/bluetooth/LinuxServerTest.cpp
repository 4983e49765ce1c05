// bluelinux's server with a local socket in place of the RFCOMM server (no adapter here): frames,
// the phone coming and going, late and lying replies, and Stop; then its start on this machine,
// which has no adapter, with the real BlueZ listener.
#include "bluetooth/bluelinux/LinuxServer.h"

#include "bluetooth/bluelinux/BluezListener.h"
#include "tests/bluetooth/RadioPhone.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace blue;
using namespace tv::test;

namespace {

// The RFCOMM server's stand-in: a local socket at `path`; every phone reports the same address.
class LocalListener : public RfcommListener {
public:
    explicit LocalListener(QString path) : m_path(std::move(path)) {}
    // The handler is connected before listen, so no phone arrives unseen. removeServer deletes a
    // socket file left at the path, which would otherwise make listen fail. On failure the
    // server's error text goes to error.
    bool Listen(QString* error) override
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal can stand for several pending sockets, so the loop drains
            // them all.
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, this,
                        [this, socket] { Q_EMIT PhoneGone(socket); });
                Q_EMIT PhoneConnected(socket, u"00:1A:7D:DA:71:0B"_s);
            }
        });
        QLocalServer::removeServer(m_path);
        if (m_server.listen(m_path)) return true;
        *error = m_server.errorString();
        return false;
    }
    // The fixed port lets SetUp check that Create reports the listener's port.
    int Port() const override { return 4; }
    void Close() override { m_server.close(); }

private:
    QString m_path;
    QLocalServer m_server;
};

int ThreadCount()
{
    // /proc/self/task holds one directory per thread of this process.
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class Linux : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The baseline is taken before Create, so TearDown can see that the server's link thread
        // has ended.
        threadsBefore = ThreadCount();
        // Replies later than 200 ms count as missing.
        // ALateReplyIsDroppedAndSendSmsWaitsPastTheLimit relies on this value.
        server.SetReplyLimit(std::chrono::milliseconds(200));
        // Create with true writes the log that RepliesTable reads from logs/bluelinux.txt.
        ASSERT_EQ(server.Create(true, logs.path(), nullptr), 0) << server.LastError().toStdString();
        EXPECT_EQ(server.Port(), 4);
        phone = std::make_unique<RadioPhone>(socket);
        ASSERT_TRUE(waitFor([&] { return server.IsConnected(); }));
    }
    void TearDown() override
    {
        server.Stop();
        // The link thread has ended, or is about to leave the kernel's list.
        EXPECT_TRUE(waitFor([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount();
    }
    std::future<QString> Send(const QString& command)
    {
        // SendText blocks until the reply, so it runs on its own thread while the phone reads the
        // frame. The phone skips the 8 header bytes with mid(8) and compares the body; for
        // example, "98" arrives as "0000001098".
        auto answer = std::async(std::launch::async, [this, command] { return server.SendText(command); });
        EXPECT_EQ(phone->Receive(8 + command.toUtf8().size()).mid(8), command.toUtf8());
        return answer;
    }

    int threadsBefore = 0;
    TempFolder logs;
    QString socket = logs.file(u"rfcomm"_s);
    // The lambda copies socket when server is built, so socket must be declared above it.
    LinuxServer server{[path = socket] { return std::make_unique<LocalListener>(path); }};
    std::unique_ptr<RadioPhone> phone;
};

} // namespace

TEST_F(Linux, RepliesTable)
{
    EXPECT_EQ(server.ConnectedTo(), u"00:1A:7D:DA:71:0B"_s);
    const struct {
        std::vector<QByteArray> pieces;
        QString text;
        QString error;
    } cases[] = {
        {{"00000012OK\t2"}, u"OK\t2"_s, {}},
        {{"0000", "0017OK\t\xc3", "\xa4\xf0\x9f\x98\x80"}, u"OK\tä😀"_s, {}},
        {{"00000008"}, {}, {}},
        {{"00000011OK\xff"}, {}, u"The phone's reply is not valid UTF-8"_s},
        {{"00000010OK", "JUNK"}, u"OK"_s, {}}, // bytes after the frame are nobody's
    };
    // Each piece is sent on its own, so the server must join split headers and even a split UTF-8
    // character ("ä" is \xc3 then \xa4). The second header is 17: 8 for the header plus 3 for
    // "OK\t", 2 for "ä" and 4 for "😀".
    for (const auto& c : cases) {
        auto answer = Send(u"4 Nr:1"_s);
        for (const QByteArray& piece : c.pieces)
            phone->Send(piece);
        EXPECT_EQ(answer.get(), c.text) << c.pieces.front().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(server.LastError(), c.error);
        }
    }
    const QString log = QString::fromLatin1(readFile(logs.file(u"logs/bluelinux.txt"_s)));
    // The log records the port at creation and escapes the tab as <U+0009>.
    EXPECT_TRUE(log.contains(u"BT CreateServer OK:4"_s));
    EXPECT_TRUE(log.contains(u"BT Recv:OK<U+0009>2"_s));
}

TEST_F(Linux, ALateReplyIsDroppedAndSendSmsWaitsPastTheLimit)
{
    auto late = Send(u"98"_s);
    // With no reply within the 200 ms limit, SendText returns empty text and sets the reason.
    EXPECT_TRUE(late.get().isEmpty());
    EXPECT_EQ(server.LastError(), u"No reply within 200 ms"_s);
    phone->Send("00000012LATE");
    // The late frame ("00000012" is 8 + 4 for "LATE") reaches the server before this exchange. The
    // answer is still "OK", so the stale reply is dropped.
    auto next = Send(u"98"_s);
    phone->Send("00000010OK");
    EXPECT_EQ(next.get(), u"OK"_s);

    auto sms = Send(u"3 0151<A>\tHi\t0"_s);
    // The SendSMS command ("3 …") has no reply limit: it is still waiting after 400 ms, twice the
    // limit. Its reply header is 14, that is 8 + 6 for "OK\tE12".
    EXPECT_EQ(sms.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    phone->Send("00000014OK\tE12");
    EXPECT_EQ(sms.get(), u"OK\tE12"_s);
}

TEST_F(Linux, ALyingHeaderOrAHangUpEndsTheLinkAndThePhoneMayComeBack)
{
    RadioPhone second(socket);
    EXPECT_TRUE(second.Closed()); // one phone at a time

    auto answer = Send(u"98"_s);
    // "0000001x" is not eight digits, so the server refuses it and drops the phone.
    phone->Send("0000001xOK");
    EXPECT_TRUE(answer.get().isEmpty());
    EXPECT_EQ(server.LastError(), u"The phone sent a frame with a bad header"_s);
    EXPECT_TRUE(phone->Closed());
    EXPECT_TRUE(waitFor([&] { return !server.IsConnected(); }));
    EXPECT_TRUE(server.ConnectedTo().isEmpty());
    EXPECT_TRUE(server.SendText(u"98"_s).isEmpty());
    EXPECT_EQ(server.LastError(), u"Disconnected cannot send"_s);

    // After the drop the listener accepts a new phone.
    phone = std::make_unique<RadioPhone>(socket);
    ASSERT_TRUE(waitFor([&] { return server.IsConnected(); }));
    answer = Send(u"3 0151<A>\tHi\t0"_s); // no limit: only the hang-up ends it
    phone->HangUp();
    EXPECT_TRUE(answer.get().isEmpty());
    EXPECT_EQ(server.LastError(), u"Disconnected"_s);
}

TEST_F(Linux, StopEndsAWaitingExchangeTheServiceAndTheThread)
{
    auto answer = Send(u"3 0151<A>\tHi\t0"_s);
    // Stop ends the waiting SendSMS exchange and closes the phone. It also closes the listener, so
    // a new phone can no longer connect.
    server.Stop();
    EXPECT_TRUE(answer.get().isEmpty());
    EXPECT_FALSE(server.IsConnected());
    EXPECT_TRUE(phone->Closed());
    EXPECT_FALSE(RadioPhone(socket).Connected());
}

TEST(LinuxStart, WithoutAnAdapterTheStartFailsWithTheReason)
{
    TempFolder logs;
    // The first look for an adapter leaves Qt's bus thread behind, for the whole process.
    LinuxServer([] { return std::make_unique<BluezListener>(); }).Create(false, logs.path(), nullptr);
    // The baseline is taken after that first attempt, so only threads left by this server would
    // count.
    const int before = ThreadCount();
    {
        LinuxServer server([] { return std::make_unique<BluezListener>(); });
        EXPECT_EQ(server.Create(false, logs.path(), nullptr), -1);
        EXPECT_EQ(server.LastError(), u"No Bluetooth adapter was found"_s);
        EXPECT_TRUE(waitFor([&] { return ThreadCount() <= before; })) << ThreadCount();
    }
    // The library as bluemux loads it.
    void* library = ::dlopen(QFile::encodeName(binFolder() + u"/libbluelinux.so"_s).constData(), RTLD_NOW);
    ASSERT_TRUE(library) << ::dlerror();
    auto create = reinterpret_cast<int32_t (*)(int32_t, const char16_t*)>(::dlsym(library, "CreateServer"));
    auto error = reinterpret_cast<const char16_t* (*)()>(::dlsym(library, "GetErrorMsg"));
    auto port = reinterpret_cast<int32_t (*)()>(::dlsym(library, "GetPort"));
    auto stop = reinterpret_cast<int32_t (*)()>(::dlsym(library, "StopServer"));
    ASSERT_TRUE(create && error && port && stop);
    // The C entry points report the same failure and reason as the class. StopServer after the
    // failed start returns 0, and GetPort gives -99, the value it also gives when no server runs.
    EXPECT_EQ(create(0, u""), -1);
    EXPECT_EQ(QString::fromUtf16(error()), u"No Bluetooth adapter was found"_s);
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(port(), -99);
    ::dlclose(library);
}
