// Tellvane --headless against tellvane-phone with rules in its "rules.dat": an SMS holding "meeting"
// is filed into the phone's own folder "Family" (1000; the move reaches the phone), a reply rule
// answers every SMS of its sender, and the replies reach the phone as SendSMS. The windowed program with a message
// shown full screen still ends on SIGTERM.

#include "rules/RuleStore.h"
#include "store/FolderList.h"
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

class RulesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(phone.Ready());
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Window") !=
            std::string::npos)
            return; // a test that writes its own rules
        test::writeFile(dir.file(u"Tellvane.ini"_s),
                        u"[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\nADBPath=true\n"_s
                            .arg(phone.Port())
                            .toUtf8());
        phone.TrustIn(dir.path());
        QDir().mkpath(dir.file(u"Folders"_s));
        // The phone's own "Family" as an import of the phone's export leaves it: with the phone's number.
        FolderList folders;
        folders.SetPath(dir.file(u"Folders/folders.dat"_s));
        folders.CreateDefaults();
        folders.Add(FolderRecord{u"Family"_s, 0, 1000, 0});
        ASSERT_TRUE(folders.Save());
        Rule move;
        move.name = u"Meetings"_s;
        move.contains = u"meeting"_s;
        move.soundFile = dir.file(u"no-such.wav"_s);
        move.flags = ruleflag::Active | ruleflag::AnyNumber | ruleflag::Sound | ruleflag::MoveToFolder | ruleflag::MoveToFolderEditor;
        move.folderId = 1000; // the phone's "Family", with the phone's number
        Rule reply;
        reply.name = u"Ping"_s;
        reply.fromNumbers = u"+4917012345<Ben>"_s;
        reply.contains = u"ping"_s;
        reply.replyText = u"pong"_s;
        reply.flags = ruleflag::Active | ruleflag::Reply;
        RuleStore rules;
        rules.SetPath(dir.file(u"Folders/rules.dat"_s));
        rules.Assign({move, reply});
        ASSERT_TRUE(rules.Save());
    }
    void TearDown() override
    {
        if (program.state() == QProcess::NotRunning) return;
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(20000)) program.kill();
    }
    QJsonArray Messages(const QString& folder)
    {
        QProcess ctl;
        ctl.start(test::binFolder() + u"/tellvanectl"_s, {u"messages"_s, folder, u"--json"_s, u"--data-dir"_s, dir.path()});
        ctl.waitForFinished(30000);
        return QJsonDocument::fromJson(ctl.readAllStandardOutput()).array();
    }
    bool Holds(const QString& folder, const QString& text)
    {
        for (const QJsonValue& m : Messages(folder))
            if (m.toObject().value(u"text"_s).toString() == text) return true;
        return false;
    }
    int SentTo(const QString& recipients)
    {
        int n = 0;
        for (const QJsonValue& s : phone.Dump().value(u"sent"_s).toArray())
            n += s.toObject().value(u"recipients"_s).toString() == recipients;
        return n;
    }
    QString Log() const { return QString::fromUtf8(test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    test::TempFolder dir;
    test::SimPhone phone{{u"--generate"_s, u"10"_s, u"--seed"_s, u"7"_s}};
    QProcess program;
};

TEST_F(RulesProgram, FilesAnswersOnceAndTellsThePhone)
{
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !Messages(u"1"_s).isEmpty(); }, std::chrono::seconds(30))) << Log().toStdString();

    ASSERT_TRUE(phone.Control(u"sms\t+4915199\tAnna\tTeam MEETING at ten"_s).startsWith(u"OK"_s));
    ASSERT_TRUE(waitFor([&] { return Holds(u"1000"_s, u"Team MEETING at ten"_s); }, std::chrono::seconds(20)))
        << Log().toStdString() << QJsonDocument(Messages(u"1"_s)).toJson().left(3000).constData();
    EXPECT_FALSE(Holds(u"1"_s, u"Team MEETING at ten"_s));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(phone.Control(u"sms\t+4917012345\tBen\tping %1"_s.arg(i)).startsWith(u"OK"_s));
    ASSERT_TRUE(waitFor([&] { return Holds(u"1"_s, u"ping 2"_s); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] { return SentTo(u"+4917012345<Ben>"_s) >= 3; }, std::chrono::seconds(30)))
        << Log().toStdString();
    // The sound file is missing: reported in the Inbox, the move happened all the same.
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue& m : Messages(u"1"_s))
            if (m.toObject().value(u"text"_s).toString().contains(u"no-such.wav"_s)) return true;
        return false;
    }, std::chrono::seconds(30))) << QJsonDocument(Messages(u"1"_s)).toJson().left(3000).constData() << Log().toStdString();
    EXPECT_EQ(SentTo(u"+4917012345<Ben>"_s), 3) << "every SMS answered: three are no burst";
    // The phone keeps SMS in its inbox and sent items only: the move takes its inbox copy away.
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonValue& m : phone.Dump().value(u"messages"_s).toArray())
            if (m.toObject().value(u"body"_s).toString() == u"Team MEETING at ten"_s &&
                m.toObject().value(u"folder"_s).toInt() == 1)
                return false;
        return true;
    }, std::chrono::seconds(20))) << "the move reached the phone";
}

// A window the program did not create for the user to close (here the full-screen message) must not
// keep a termination request from ending it.
TEST_F(RulesProgram, WindowedProgramEndsOnSigtermWhileAMessageIsShownFullScreen)
{
    test::writeFile(dir.file(u"Tellvane.ini"_s),
                    u"[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\nADBPath=true\n"_s
                        .arg(phone.Port())
                        .toUtf8());
    phone.TrustIn(dir.path());
    QDir().mkpath(dir.file(u"Folders"_s));
    Rule show;
    show.name = u"Show"_s;
    show.flags = ruleflag::Active | ruleflag::AnyNumber | ruleflag::FullScreen;
    show.fullScreenSeconds = kFullScreenUntilClosed;
    RuleStore rules;
    rules.SetPath(dir.file(u"Folders/rules.dat"_s));
    rules.Assign({show});
    ASSERT_TRUE(rules.Save());

    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(test::binFolder() + u"/Tellvane"_s, {u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return !Messages(u"1"_s).isEmpty(); }, std::chrono::seconds(30))) << Log().toStdString();
    ASSERT_TRUE(phone.Control(u"sms\t+4915199\tAnna\tLook at me"_s).startsWith(u"OK"_s));
    ASSERT_TRUE(waitFor([&] { return Holds(u"1"_s, u"Look at me"_s); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor([&] { return Log().contains(u"Rule: full screen for +4915199"_s); }, std::chrono::seconds(20)))
        << Log().toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running after SIGTERM\n" << Log().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace tv
