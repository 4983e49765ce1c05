// Tellvane --headless connected to tellvane-phone in USB mode (and found by its Wi-Fi announcement), driven
// from outside as a user and an automation client would: the first connection and synchronisation, an
// incoming SMS, messages queued by tellvanectl before and while the program runs, their status at each stage,
// a call, and an orderly end with the quit command.

#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <signal.h>

using namespace Qt::StringLiterals;
using tv::test::SimPhone;
using tv::test::TempFolder;
using tv::test::waitFor;

namespace {

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class Integration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(phone.Ready());
        // The settings of the installation: USB mode on the phone's port, the log on, and a bridge
        // that does nothing (the phone is not behind a real one, and no bridge server may outlive us).
        tv::test::writeFile(
            dir.file(u"Tellvane.ini"_s),
            QStringLiteral("[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\nADBPath=true\n")
                .arg(phone.Port())
                .toUtf8());
        phone.TrustIn(dir.path());
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    CtlResult Ctl(const QStringList& arguments)
    {
        QProcess ctl;
        ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
                  arguments + QStringList{u"--data-dir"_s, dir.path()});
        CtlResult r;
        if (!ctl.waitForFinished(30000)) return r;
        r.exitCode = ctl.exitCode();
        r.out = QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(ctl.readAllStandardError()).trimmed();
        return r;
    }
    int Status(int localId) { return Ctl({u"query-status"_s, QString::number(localId)}).out.toInt(); }
    QJsonArray Messages(const QString& folder)
    {
        return QJsonDocument::fromJson(Ctl({u"messages"_s, folder, u"--json"_s}).out.toUtf8()).array();
    }
    void StartProgram()
    {
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
        ASSERT_TRUE(program.waitForStarted());
    }
    QString Log() const { return QString::fromUtf8(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    TempFolder dir;
    SimPhone phone{{u"--generate"_s, u"40"_s, u"--seed"_s, u"7"_s}};
    QProcess program;
};

TEST_F(Integration, ConnectSynchroniseReceiveSendAndQuit)
{
    // Queued while Tellvane does not run: waiting in the automation queue (3), nobody connected (0).
    const CtlResult queued = Ctl({u"send-sms"_s, u"0151234567<Anna Berg>"_s, u"Hi$$there"_s});
    ASSERT_EQ(queued.exitCode, 0) << queued.err.toStdString();
    const int first = queued.out.toInt();
    EXPECT_EQ(Status(first), 3);
    EXPECT_EQ(Status(-1), 0);
    // The program itself answers as the automation client it can be.
    QProcess automation;
    automation.start(
        tv::test::binFolder() + u"/Tellvane"_s,
        {u"--automation"_s, u"query-status"_s, QString::number(first), u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(automation.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(automation.readAllStandardOutput()).trimmed(), u"3"_s);
    EXPECT_EQ(automation.exitCode(), 0);
    // A faulty recipient text queues nothing and says why.
    const CtlResult bad = Ctl({u"send-sms"_s, u"\"0151<Anna"_s, u"x"_s});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(bad.out, u"-1"_s);
    EXPECT_TRUE(bad.err.contains(u"Error parsing receivers."_s)) << bad.err.toStdString();

    // The phone turns connections away at first: the program takes the queue over into its outbox (1).
    ASSERT_EQ(phone.Control(u"fault\trefuse-connections"_s), u"OK"_s);
    StartProgram();
    ASSERT_TRUE(waitFor([&] { return Status(first) == 1; }, std::chrono::seconds(20)));

    // The phone lets it in: connected, synchronised, the queued message sent (2).
    ASSERT_EQ(phone.Control(u"fault\trefuse-connections\toff"_s), u"OK"_s);
    ASSERT_TRUE(waitFor([&] { return Status(-1) == 1; }, std::chrono::seconds(30))) << Log().toStdString();
    ASSERT_TRUE(waitFor([&] { return Status(first) == 2; }, std::chrono::seconds(30))) << Log().toStdString();
    const QJsonArray sentOnPhone = phone.Dump().value(u"sent"_s).toArray();
    ASSERT_EQ(sentOnPhone.size(), 1);
    EXPECT_EQ(sentOnPhone[0].toObject().value(u"recipients"_s).toString(), u"0151234567<Anna Berg>"_s);
    EXPECT_EQ(sentOnPhone[0].toObject().value(u"body"_s).toString(), u"Hi\r\nthere"_s);

    // The phone's inbox arrives with the first synchronisation; an SMS after it lands in the inbox.
    ASSERT_TRUE(waitFor([&] { return !Messages(u"1"_s).isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(phone.Control(u"sms\t+4917012345\tBen\tAre you there?"_s).startsWith(u"OK"_s));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QJsonValue& m : Messages(u"1"_s))
                if (m.toObject().value(u"text"_s).toString() == u"Are you there?"_s) return true;
            return false;
        },
        std::chrono::seconds(20)));

    // Queued while the program runs: merged and sent, to three recipients, newest first.
    const CtlResult three = Ctl({u"send-sms"_s, u"0170<A>, 0171<B>, 0172<C>"_s, u"Three"_s});
    ASSERT_EQ(three.exitCode, 0) << three.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return phone.Dump().value(u"sent"_s).toArray().size() == 4; },
                        std::chrono::seconds(30)));
    const QJsonArray sent = phone.Dump().value(u"sent"_s).toArray();
    EXPECT_EQ(sent[1].toObject().value(u"recipients"_s).toString(), u"0172<C>"_s);
    EXPECT_EQ(sent[3].toObject().value(u"recipients"_s).toString(), u"0170<A>"_s);
    ASSERT_TRUE(waitFor([&] { return Status(three.out.toInt()) == 2; }));

    // A call asked for by an automation client is placed on the phone.
    const CtlResult call = Ctl({u"make-call"_s, u"0170555"_s});
    EXPECT_EQ(call.out, u"0"_s) << call.err.toStdString();
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue& c : phone.Dump().value(u"calls"_s).toArray())
            if (c.toObject().value(u"number"_s).toString() == u"0170555"_s) return true;
        return false;
    }));

    // An orderly end: the quit command goes to the phone, the lock of the connection is released.
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(Log().contains(u"CMD_QUIT"_s));
    EXPECT_EQ(Status(-1), 0);
}

} // namespace

namespace {

// A free UDP port of this machine (the phone takes the acceptance on the same number over TCP).
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::Any, 0);
    return probe.localPort();
}

// Tellvane --headless with only a connection code: it finds tellvane-phone by its announcement.
class WifiIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(phone.Ready());
        tv::test::writeFile(
            dir.file(u"Tellvane.ini"_s),
            QStringLiteral("[settings]\nPort=%1\nwifiport=%2\nWifiCode=54321\nEnableLogging=1\nShowGuide=0\n")
                .arg(phone.Port())
                .arg(wifiport)
                .toUtf8());
        phone.TrustIn(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
        ASSERT_TRUE(program.waitForStarted());
    }
    void TearDown() override
    {
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(20000)) program.kill();
    }
    QJsonObject State()
    {
        return QJsonDocument::fromJson(phone.Control(u"state"_s).mid(3).toUtf8()).object();
    }
    int Inbox()
    {
        QProcess ctl;
        ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
                  {u"messages"_s, u"1"_s, u"--json"_s, u"--data-dir"_s, dir.path()});
        ctl.waitForFinished(30000);
        return int(QJsonDocument::fromJson(ctl.readAllStandardOutput()).array().size());
    }
    QString Log() const { return QString::fromUtf8(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    quint16 wifiport = FreeUdpPort();
    TempFolder dir;
    SimPhone phone{{u"--generate"_s, u"30"_s, u"--seed"_s, u"3"_s, u"--wifi-code"_s, u"54321"_s,
                    u"--pc-wifiport"_s, QString::number(wifiport), u"--wifiport"_s, QString::number(wifiport),
                    u"--announce-every"_s, u"200"_s}};
    QProcess program;
};

TEST_F(WifiIntegration, DiscoversThePhoneSynchronisesAndFindsItAgainAfterALostLink)
{
    ASSERT_TRUE(
        waitFor([&] { return State().value(u"acceptances"_s).toInt() >= 1; }, std::chrono::seconds(20)))
        << Log().toStdString();
    ASSERT_TRUE(waitFor([&] { return Inbox() > 0; }, std::chrono::seconds(40))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(u"SendWifiAccept send ok"_s));
    const int connections = State().value(u"connections"_s).toInt();
    const int announcements = State().value(u"announcements"_s).toInt();

    // The phone drops the link: the PC empties the host, the phone announces again and is taken back.
    ASSERT_EQ(phone.Control(u"fault\tdrop"_s), u"OK"_s);
    ASSERT_TRUE(waitFor([&] { return State().value(u"connections"_s).toInt() > connections; },
                        std::chrono::seconds(30)))
        << Log().toStdString();
    EXPECT_GT(State().value(u"announcements"_s).toInt(), announcements);
    EXPECT_GE(State().value(u"acceptances"_s).toInt(), 2);
}

} // namespace
