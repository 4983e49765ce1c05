// bluemux and its back ends through dlopen, exactly as the program binds them
// (device/BluetoothDriver), against a hand-written phone at each simulated kit: bluetide at the
// BlueSoleil kit, bluewave at the Widcomm kit.
#include "bluetooth/common/BlueFrame.h"
#include "device/BluetoothDriver.h"
#include "tests/bluetooth/RadioPhone.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

int ThreadCount()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

struct Stack {
    const char* kit; // the variable that installs the simulated kit
    int port;
    QString peer; // what ConnectedTo names while the phone is connected
};

class Driver : public ::testing::TestWithParam<Stack> {
protected:
    void SetUp() override
    {
        qputenv(GetParam().kit, socket.toLocal8Bit());
        QString error;
        ASSERT_TRUE(driver.Load(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        driver.StopServer();
        qunsetenv(GetParam().kit);
    }
    // Starts the server and connects a phone to it.
    std::unique_ptr<RadioPhone> Connected()
    {
        EXPECT_EQ(driver.CreateServer(false, logs.path()), 0) << driver.GetErrorMsg().toStdString();
        auto phone = std::make_unique<RadioPhone>(socket);
        EXPECT_TRUE(phone->Connected());
        EXPECT_TRUE(waitFor([&] { return driver.IsConnected(); }));
        return phone;
    }
    // One exchange: the phone checks the command frame and answers with `reply` (raw bytes).
    QString Exchange(RadioPhone& phone, const QString& command, const QByteArray& reply)
    {
        auto answer = std::async(std::launch::async, [&] { return driver.SendCommand(command); });
        const QByteArray expected = "00000000" + QByteArray::number(8 + command.toUtf8().size());
        EXPECT_EQ(phone.Receive(8), expected.right(8));
        EXPECT_EQ(phone.Receive(command.toUtf8().size()), command.toUtf8());
        phone.Send(reply);
        return answer.get();
    }

    TempFolder logs;
    QString socket = logs.file(u"radio"_s);
    BluetoothDriver driver{binFolder() + u"/libbluemux.so"_s};
};

} // namespace

TEST_P(Driver, NeutralBeforeTheServerAndNoStackWithoutAKit)
{
    EXPECT_EQ(driver.GetPort(), -99);
    EXPECT_TRUE(driver.ConnectedTo().isEmpty());
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_TRUE(driver.SendCommand(u"98"_s).isEmpty());
    EXPECT_TRUE(driver.SendBinCommand(u"98"_s).isEmpty());

    qunsetenv(GetParam().kit);
    EXPECT_EQ(driver.CreateServer(false, logs.path()), -5);
    EXPECT_EQ(driver.GetErrorMsg(), u"No supported Bluetooth stack was found"_s);
    EXPECT_EQ(driver.GetPort(), -99);
}

TEST_P(Driver, RepliesAndTheBadOnesTable)
{
    auto phone = Connected();
    EXPECT_EQ(driver.GetPort(), GetParam().port);
    EXPECT_EQ(driver.ConnectedTo(), GetParam().peer);

    const struct {
        QByteArray reply;
        QString text;
        QString error; // expected GetErrorMsg when the reply is refused
    } cases[] = {
        {"00000012OK\t2", u"OK\t2"_s, {}},
        {"00000017OK\t\xc3\xa4\xf0\x9f\x98\x80", u"OK\tä😀"_s, {}},
        {"00000008", {}, {}}, // an empty reply
        {"00000011OK\xff", {}, u"The phone's reply is not valid UTF-8"_s},
        // A NUL must not end the text at the library's edge, cutting off what follows it.
        {QByteArray("00000020OK\tnul\0x\t2\t3", 20), u"OK\tnul\uFFFDx\t2\t3"_s, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exchange(*phone, u"4 Nr:1"_s, c.reply), c.text) << c.reply.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(driver.GetErrorMsg(), c.error);
        }
    }

    // Raw bytes come back as they are.
    auto raw = std::async(std::launch::async, [&] { return driver.SendBinCommand(u"61/a.jpg"_s); });
    phone->Receive(16);
    phone->Send(QByteArray("00000012\xff\xd8\x00\x01", 12));
    EXPECT_EQ(raw.get(), QByteArray("\xff\xd8\x00\x01", 4));
}

TEST_P(Driver, AHugeReplyAndAHugeCommandKeepTheLogSmall)
{
    ASSERT_EQ(driver.CreateServer(true, logs.path()), 0) << driver.GetErrorMsg().toStdString();
    RadioPhone phone(socket);
    ASSERT_TRUE(waitFor([&] { return driver.IsConnected(); }));
    const QString command = u"3 0151\t"_s + QString(100000, u'c') + u"\t0"_s;
    const QByteArray body = "OK\t" + QByteArray(1000000, 'r');
    auto answer = std::async(std::launch::async, [&] { return driver.SendCommand(command); });
    EXPECT_EQ(phone.Receive(8 + command.size()).size(), 8 + command.size());
    phone.Send(blue::EncodeFrame(body));
    EXPECT_EQ(answer.get().size(), body.size());
    driver.StopServer();
    // Both texts are in the log, as excerpts.
    QByteArray logged;
    for (const QFileInfo& file : QDir(logs.file(u"logs"_s)).entryInfoList(QDir::Files))
        logged += readFile(file.filePath());
    EXPECT_TRUE(logged.contains("BT Send:3 0151<U+0009>ccc")) << logged.left(300).constData();
    EXPECT_TRUE(logged.contains("BT Recv:OK<U+0009>rrr"));
    EXPECT_FALSE(logged.contains(QByteArray(1000, 'c')));
    EXPECT_FALSE(logged.contains(QByteArray(1000, 'r')));
}

TEST_P(Driver, AHeaderThatLiesDropsThePhoneWhichCanComeBack)
{
    for (const QByteArray& lie : {QByteArray("0000001xOK"), QByteArray("99999999"), QByteArray("00000003")}) {
        auto phone = Connected();
        EXPECT_TRUE(Exchange(*phone, u"98"_s, lie).isEmpty()) << lie.toStdString();
        EXPECT_EQ(driver.GetErrorMsg(), u"The phone sent a frame with a bad header"_s);
        EXPECT_TRUE(phone->Closed());
        EXPECT_TRUE(waitFor([&] { return !driver.IsConnected(); }));
        // Not connected: nothing is sent.
        EXPECT_TRUE(driver.SendCommand(u"98"_s).isEmpty());
        EXPECT_EQ(driver.GetErrorMsg(), u"Disconnected cannot send"_s);

        RadioPhone again(socket);
        ASSERT_TRUE(waitFor([&] { return driver.IsConnected(); }));
        EXPECT_EQ(Exchange(again, u"98"_s, "00000010OK"), u"OK"_s);
        driver.StopServer();
    }
}

TEST_P(Driver, ASecondPhoneIsTurnedAwayAndASilentOneCostsNothing)
{
    auto phone = Connected();
    RadioPhone second(socket);
    EXPECT_TRUE(second.Closed());
    EXPECT_TRUE(driver.IsConnected());
    EXPECT_EQ(Exchange(*phone, u"98"_s, "00000010OK"), u"OK"_s);

    // A phone that hangs up before it answers ends the exchange at once.
    auto answer = std::async(std::launch::async, [&] { return driver.SendCommand(u"98"_s); });
    phone->Receive(10);
    phone->HangUp();
    EXPECT_TRUE(answer.get().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !driver.IsConnected(); }));
}

TEST_P(Driver, StopServerEndsAWaitingSendSmsAndEveryThread)
{
    // One start and stop first: what stays (the bus probe's thread) is not the server's.
    Connected();
    driver.StopServer();
    const int before = ThreadCount();

    auto phone = Connected();
    // The SendSMS command waits for its reply without limit; StopServer must still end it.
    auto answer = std::async(std::launch::async, [&] { return driver.SendCommand(u"3 0151<A>\tHi\t0"_s); });
    phone->Receive(8 + 14);
    EXPECT_EQ(driver.StopServer(), 0);
    EXPECT_TRUE(answer.get().isEmpty());
    EXPECT_EQ(driver.GetPort(), -99);
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_TRUE(phone->Closed());
    EXPECT_TRUE(waitFor([&] { return ThreadCount() <= before; })) << ThreadCount() << " > " << before;
}

// The BlueSoleil stack names no peer; the Widcomm kit gives the address without zero padding.
INSTANTIATE_TEST_SUITE_P(Stacks, Driver,
                         ::testing::Values(Stack{"TELLVANE_SIM_BLUESOLEIL", 7, QString()},
                                           Stack{"TELLVANE_SIM_WIDCOMM", 5, u"0:1a:7d:da:71:b"_s}),
                         [](const auto& info) {
                             return std::string(info.param.port == 7 ? "bluetide" : "bluewave");
                         });
