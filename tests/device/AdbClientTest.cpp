// AdbClient against a fake bridge server speaking the host protocol, the USB start steps with a
// bridge program of our own, and once against the real bridge when it is installed.
#include "device/AdbClient.h"

#include "device/UsbStart.h"
#include "platform/Profile.h"
#include "tests/device/LinkFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <future>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// A bridge server on a free loopback port that answers each connection with the next scripted reply
// and then closes it; an empty reply keeps the connection open without answering until the end.
class FakeBridge {
public:
    explicit FakeBridge(QList<QByteArray> replies) : m_replies(std::move(replies))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        socklen_t size = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeBridge()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    QList<QByteArray> Requests()
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

    std::uint16_t port = 0;

private:
    void serve()
    {
        for (const QByteArray& reply : m_replies) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            char request[16];
            qsizetype got = 0;
            while (got < 16) {
                const ssize_t n = ::recv(c, request + got, size_t(16 - got), 0);
                if (n <= 0) break;
                got += n;
            }
            {
                std::lock_guard lock(m_lock);
                m_requests.append(QByteArray(request, got));
            }
            if (reply.isEmpty()) {
                char sink;
                ::recv(c, &sink, 1, 0); // until the client gives up
            } else {
                ::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    QList<QByteArray> m_replies;
    int m_listen = -1;
    std::thread m_thread;
    std::mutex m_lock;
    QList<QByteArray> m_requests;
};

class AdbTest : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        UseInstallation(install);
    }
    // A bridge program of our own in the program folder's "usb": it writes its arguments to a file.
    QString InstallFakeBridge()
    {
        QDir(install.path()).mkpath(u"usb"_s);
        const QString program = install.file(u"usb/adb"_s);
        writeFile(program, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return install.file(u"usb/calls"_s);
    }

    TempFolder install;
};

struct ReplyCase {
    const char* what;
    QByteArray reply;
    bool ok;
    QString result;
    const char* logLine;
};

TEST_F(AdbTest, VersionRepliesAsTheHostProtocolSaysOrNot)
{
    const QList<ReplyCase> cases = {
        {"OKAY with the version", "OKAY00040029", true, u"0029"_s, "ADB Version:0029"},
        {"lower-case length", "OKAY000a0123456789", true, u"0123456789"_s, "ADB Version:0123456789"},
        {"FAIL with its message", "FAIL0007refused", false, {}, "refused"},
        {"garbage status", "HELLO, WORLD", false, {}, "Invalid command"},
        {"cut in the status", "OKA", false, {}, "Invalid command"},
        {"length not hexadecimal", "OKAYzz12abc", false, {}, "Invalid command"},
        {"shorter than announced", "OKAY0010short", false, {}, nullptr},
        {"empty payload", "OKAY0000", false, {}, nullptr},
        {"no answer at all", QByteArray(), false, {}, "Invalid command"},
    };
    for (const ReplyCase& c : cases) {
        FakeBridge bridge({c.reply});
        AdbClient adb(bridge.port);
        adb.SetRequestLimit(std::chrono::milliseconds(300));
        const int before = int(LogText().size());
        EXPECT_EQ(adb.CheckVersion(), c.ok) << c.what;
        EXPECT_EQ(adb.Reply(), c.result) << c.what;
        if (c.logLine) {
            EXPECT_TRUE(LogText().mid(before).contains(QString::fromLatin1(c.logLine))) << c.what;
        }
        EXPECT_EQ(bridge.Requests().value(0), QByteArray("000Chost:version")) << c.what;
    }
}

TEST_F(AdbTest, AHugeAnswerReachesTheLogAsAnExcerpt)
{
    FakeBridge bridge({"FAIL" + QByteArray("ffff") + QByteArray(0xFFFF, 'f'),
                       "OKAY" + QByteArray("FFFF") + QByteArray(0xFFFF, 'v')});
    AdbClient adb(bridge.port);
    const qsizetype before = LogText().size();
    EXPECT_FALSE(adb.CheckVersion());
    EXPECT_TRUE(adb.CheckVersion());
    EXPECT_EQ(adb.Reply().size(), 0xFFFF);
    const QString log = LogText().mid(before);
    EXPECT_LT(log.size(), 2000) << log.size();
    EXPECT_TRUE(log.contains(u"ADB Version:vvv"_s));
}

// A bridge that listens but never accepts (its queue full), and one that drips its answer a byte at
// a time: each request ends at its limit, not minutes later.
TEST_F(AdbTest, ABridgeThatNeverAcceptsOrDripsCostsOnlyTheRequestLimit)
{
    const auto listening = [](int backlog, std::uint16_t* port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, backlog);
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        *port = ntohs(a.sin_port);
        return fd;
    };
    const auto endsInTime = [](std::uint16_t port) {
        AdbClient adb(port);
        adb.SetRequestLimit(std::chrono::milliseconds(300));
        auto result = std::async(std::launch::async, [&adb] { return adb.CheckVersion(); });
        // Far beyond the limit, far below the system's connection retries.
        const bool ready = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        return ready && !result.get();
    };

    std::uint16_t port = 0;
    const int full = listening(0, &port);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::connect(queued.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    EXPECT_TRUE(endsInTime(port));
    for (const int fd : queued)
        ::close(fd);
    ::close(full);

    const int dripping = listening(1, &port);
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        const int c = ::accept(dripping, nullptr, nullptr);
        if (c < 0) return;
        const QByteArray answer = "OKAY0100" + QByteArray(256, 'd');
        for (qsizetype i = 0; i < answer.size() && !stop; ++i) {
            ::send(c, answer.constData() + i, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(c);
    });
    EXPECT_TRUE(endsInTime(port));
    stop = true;
    drip.join();
    ::close(dripping);
}

TEST_F(AdbTest, DeviceListDecidesWhetherAPhoneIsThere)
{
    FakeBridge bridge({"OKAY0000", "OKAY0015emulator-5554\tdevice\n", "FAIL0000"});
    AdbClient adb(bridge.port);
    EXPECT_FALSE(adb.CheckDevices());
    EXPECT_FALSE(adb.DevicePresent());
    EXPECT_TRUE(adb.CheckDevices());
    EXPECT_TRUE(adb.DevicePresent());
    EXPECT_EQ(adb.Reply(), u"emulator-5554\tdevice\n"_s);
    EXPECT_FALSE(adb.CheckDevices());
    EXPECT_FALSE(adb.DevicePresent());
    EXPECT_EQ(bridge.Requests().value(1), QByteArray("000Chost:devices"));

    AdbClient nobody(1); // nothing listens there
    EXPECT_FALSE(nobody.CheckVersion());
}

TEST_F(AdbTest, ChecksStartTheForwardOnlyWhenTheyShould)
{
    const QString calls = InstallFakeBridge();
    {
        // No server: the forward starts it, without asking for devices.
        AdbClient adb(1);
        CheckUsbOnce(adb, 21654, false);
    }
    ASSERT_TRUE(waitFor([&] { return readFile(calls).contains("forward"); }));
    EXPECT_EQ(readFile(calls), QByteArray("-P 1 forward tcp:21654 tcp:21654\n"));
    QFile::remove(calls);

    {
        // A server without a phone: "ADB: Device not connected", no forward.
        FakeBridge bridge({"OKAY00040029", "OKAY0000"});
        AdbClient adb(bridge.port);
        CheckUsbOnce(adb, 21654, false);
        EXPECT_EQ(bridge.Requests().size(), 2);
    }
    {
        // A phone, already connected: "ADB: OK" and no new forward.
        FakeBridge bridge({"OKAY00040029", "OKAY000Eserial\tdevice\n"});
        AdbClient adb(bridge.port);
        CheckUsbOnce(adb, 21654, true);
    }
    {
        // Connected, yet no phone on the bridge: the link runs over the forwarded port, and the
        // status bar says so rather than "Device not connected".
        FakeBridge bridge({"OKAY00040029", "OKAY0000"});
        AdbClient adb(bridge.port);
        CheckUsbOnce(adb, 21654, true);
        EXPECT_EQ(bridge.Requests().size(), 2);
    }
    QStringList texts;
    for (const Notice& n : recorder.Take())
        if (n.message == UM_STATUS && n.wParam == status::Info) texts << n.text;
    EXPECT_EQ(texts, (QStringList{u"ADB: Device not connected"_s, u"ADB: OK"_s,
                                  u"ADB: connected over the forwarded port 21654"_s}));
    EXPECT_FALSE(QFile::exists(calls));

    // The default command line of the forward.
    EXPECT_EQ(AdbClient().ForwardArguments(21654),
              (QStringList{u"forward"_s, u"tcp:21654"_s, u"tcp:21654"_s}));
}

TEST_F(AdbTest, StarterReportsThroughItsStateWord)
{
    const QString calls = InstallFakeBridge();
    FakeBridge bridge({"OKAY00040029", "OKAY000Eserial\tdevice\n", "OKAY00040029", "OKAY0000"});
    UsbStarter starter(bridge.port);
    starter.SetServerWait(std::chrono::milliseconds(10));
    starter.Start(4000);
    ASSERT_TRUE(waitFor([&] { return starter.State() == UsbStarter::PhoneAttached; }));
    starter.Start(4000);
    ASSERT_TRUE(waitFor([&] { return starter.State() == UsbStarter::NoPhone; }));

    UsbStarter silent(1);
    silent.SetServerWait(std::chrono::milliseconds(10));
    silent.Start(4000);
    ASSERT_TRUE(waitFor([&] { return silent.State() == UsbStarter::NoServer; }));

    // Stop during the wait for the server ends the thread at once.
    UsbStarter waiting(1);
    waiting.SetServerWait(std::chrono::hours(1));
    waiting.Start(4000);
    ASSERT_TRUE(waitFor([&] { return waiting.State() == UsbStarter::Started; }));
    waiting.Stop();
}

TEST_F(AdbTest, AMissingBridgeSaysWhatFailed)
{
    openProfile()->setValue(u"settings/ADBPath"_s, install.file(u"no-such-adb"_s));
    UsbStarter starter(1);
    starter.Start(21654);
    ASSERT_TRUE(waitFor([&] { return starter.State() == UsbStarter::Failed; }));
    const QString text = starter.ErrorText();
    EXPECT_TRUE(text.startsWith(install.file(u"no-such-adb"_s) + u" -P 1 forward tcp:21654 tcp:21654\n\n"_s))
        << text.toStdString();
    EXPECT_GT(text.size(), text.indexOf(u"\n\n"_s) + 2);
    // The log writes the line break as a code, so that no text can forge a log line.
    EXPECT_TRUE(LogText().contains(text.section(u'\n', 0, 0) + u"<U+000A>"_s));
}

// The real bridge, on a server port of its own so that no other server is touched.
TEST_F(AdbTest, RealBridgeAnswersVersionAndAnEmptyDeviceList)
{
    const QString adb = QStandardPaths::findExecutable(u"adb"_s);
    if (adb.isEmpty()) GTEST_SKIP() << "adb is not installed (Debian package adb): real-bridge test skipped";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString portText = QString::number(port);
    ASSERT_EQ(QProcess::execute(adb, {u"-P"_s, portText, u"start-server"_s}), 0);
    AdbClient client(port);
    EXPECT_TRUE(client.CheckVersion());
    EXPECT_EQ(client.Reply().size(), 4) << client.Reply().toStdString();
    EXPECT_FALSE(client.CheckDevices()) << client.Reply().toStdString();
    EXPECT_FALSE(client.DevicePresent());
    QProcess::execute(adb, {u"-P"_s, portText, u"kill-server"_s});
}

} // namespace
