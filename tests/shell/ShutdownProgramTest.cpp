// Tellvane --headless against tellvane-phone whose reply stalls: SIGTERM still ends the program
// within the shutdown's bound, and what arrived before is in the store.

#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <signal.h>

using namespace Qt::StringLiterals;
using tv::test::waitFor;

namespace tv {
namespace {

// The phone simulator is started with ten generated messages from a fixed seed. TearDown kills the
// program if a failed assertion left it running.
class ShutdownProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished();
    }
    // Lists a folder through tellvanectl as JSON. If the tool fails or prints no array, the result
    // is empty, so callers see no messages.
    QJsonArray Messages(const QString& folder)
    {
        QProcess ctl;
        ctl.start(test::binFolder() + u"/tellvanectl"_s,
                  {u"messages"_s, folder, u"--json"_s, u"--data-dir"_s, dir.path()});
        ctl.waitForFinished(30000);
        return QJsonDocument::fromJson(ctl.readAllStandardOutput()).array();
    }
    // True if any message in the folder has exactly this text.
    bool Holds(const QString& folder, const QString& text)
    {
        for (const QJsonValue& m : Messages(folder))
            if (m.toObject().value(u"text"_s).toString() == text) return true;
        return false;
    }
    // Takes the phone's state reply, strips a leading "OK\t" and reads its "commands" count. The
    // count is 0 if the key or valid JSON is missing.
    int Commands()
    {
        const QString reply = phone.Control(u"state"_s);
        const QString json = reply.startsWith(u"OK\t"_s) ? reply.mid(3) : reply;
        return QJsonDocument::fromJson(json.toUtf8()).object().value(u"commands"_s).toInt();
    }
    QString Log() const { return QString::fromUtf8(test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    test::TempFolder dir;
    test::SimPhone phone{{u"--generate"_s, u"10"_s, u"--seed"_s, u"7"_s}};
    QProcess program;
};

TEST_F(ShutdownProgram, EndsOnSigtermWhileThePhoneStallsMidReply)
{
    ASSERT_TRUE(phone.Ready());
    phone.TrustIn(dir.path());
    test::writeFile(
        dir.file(u"Tellvane.ini"_s),
        u"[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\nADBPath=true\n"_s.arg(phone.Port())
            .toUtf8());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(program.waitForStarted());
    // Messages in folder "1" show that the first sync has stored data.
    ASSERT_TRUE(waitFor([&] { return !Messages(u"1"_s).isEmpty(); }, std::chrono::seconds(30)))
        << Log().toStdString();
    ASSERT_TRUE(phone.Control(u"sms\t+4915199\tAnna\tBefore the stall"_s).startsWith(u"OK"_s));
    ASSERT_TRUE(
        waitFor([&] { return Log().contains(u"Before the stall"_s) || Holds(u"1"_s, u"Before the stall"_s); },
                std::chrono::seconds(20)));

    // The next reply comes ten minutes late; wait until a command is waiting for it.
    const int before = Commands();
    // The next reply is held back 600000 ms, that is ten minutes.
    ASSERT_TRUE(phone.Control(u"fault\tlate\t600000"_s).startsWith(u"OK"_s));
    // The count rising past its earlier value shows that a command has gone out and is waiting on
    // the stalled reply.
    ASSERT_TRUE(waitFor([&] { return Commands() > before; }, std::chrono::seconds(20)));

    ::kill(pid_t(program.processId()), SIGTERM);
    // Three bounded waits of ten seconds at most, and the saves.
    ASSERT_TRUE(program.waitForFinished(90000)) << "still running after SIGTERM\n" << Log().toStdString();
    // A normal exit shows that SIGTERM was handled and the program returned, rather than being
    // ended by the signal.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The message that arrived before the stall must have been saved during shutdown.
    EXPECT_TRUE(Holds(u"1"_s, u"Before the stall"_s));
}

} // namespace
} // namespace tv
