// bluetide's server against its simulated kit, with a short reply limit: a late reply never
// answers the next command, and SendSMS waits past the limit.
#include "bluetooth/bluetide/SoleilServer.h"

#include "tests/bluetooth/RadioPhone.h"
#include "tests/support/TestSupport.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace blue;
using namespace tv::test;

namespace {

class Soleil : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TELLVANE_SIM_BLUESOLEIL", socket.toLocal8Bit());
        server.SetReplyLimit(std::chrono::milliseconds(200));
        ASSERT_EQ(server.Create(false, logs.path(), nullptr), 0) << server.LastError().toStdString();
        phone = std::make_unique<RadioPhone>(socket);
        ASSERT_TRUE(waitFor([&] { return server.IsConnected(); }));
    }
    void TearDown() override
    {
        server.Stop();
        qunsetenv("TELLVANE_SIM_BLUESOLEIL");
    }
    QString Log() { return QString::fromLatin1(readFile(logs.file(u"logs/bluetide.txt"_s))); }

    TempFolder logs;
    QString socket = logs.file(u"radio"_s);
    SoleilServer server{MakeSoleilKit()};
    std::unique_ptr<RadioPhone> phone;
};

} // namespace

TEST_F(Soleil, ALateReplyIsDroppedNotTakenForTheNextOne)
{
    auto first = std::async(std::launch::async, [&] { return server.SendText(u"98"_s); });
    phone->Receive(10);
    EXPECT_TRUE(first.get().isEmpty()); // nothing within the limit
    phone->Send("00000012LATE");
    auto second = std::async(std::launch::async, [&] { return server.SendText(u"98"_s); });
    EXPECT_EQ(phone->Receive(10), QByteArray("0000001098"));
    phone->Send("00000010OK");
    EXPECT_EQ(second.get(), u"OK"_s);
    EXPECT_TRUE(Log().contains(u"BT Send Recv timeout:"_s));
}

TEST_F(Soleil, SendSmsWaitsPastTheLimit)
{
    auto sent = std::async(std::launch::async, [&] { return server.SendText(u"3 0151<A>\tHi\t0"_s); });
    phone->Receive(8 + 14);
    // Longer than the limit on purpose: the phone sends the SMS before it answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    phone->Send("00000014OK\tE12");
    EXPECT_EQ(sent.get(), u"OK\tE12"_s);
    EXPECT_TRUE(Log().contains(u"BT AppInquiryResultInd() == TRUE"_s));
}
