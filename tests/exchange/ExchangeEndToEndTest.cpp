// Export and import through the real program: Tellvane --headless on a data folder of its own,
// connected to tellvane-phone in USB mode, driven by tellvanectl over a private session bus (the test
// runs under dbus-run-session). A restore of an export onto the phone it came from adds nothing, on
// the PC or on the phone, and a rule still answers afterwards; a full synchronisation an import
// left due survives a restart.

#include "rules/RuleStore.h"
#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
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

class ExchangeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(phone.Ready()); }
    void TearDown() override { Stop(); }

    void Start(bool syncOnConnect = true)
    {
        // Written once: the program keeps the phone it knows in the same file.
        if (!QFile::exists(dir.file(u"Tellvane.ini"_s))) {
            phone.TrustIn(dir.path());
            tv::test::writeFile(
                dir.file(u"Tellvane.ini"_s),
                QStringLiteral("[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\n"
                               "ADBPath=true\nSyncConnect=%2\n")
                    .arg(phone.Port())
                    .arg(syncOnConnect ? 1 : 0)
                    .toUtf8());
        }
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitFor(
            [&] {
                return Ctl({u"query-status"_s, u"-1"_s}).out == u"1"_s;
            },
            std::chrono::seconds(30)))
            << Log().toStdString();
    }
    void Stop()
    {
        if (program.state() == QProcess::NotRunning) return;
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(20000)) program.kill();
        program.waitForFinished();
    }

    CtlResult Ctl(const QStringList& arguments)
    {
        QProcess ctl;
        ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
                  arguments + QStringList{u"--data-dir"_s, dir.path()});
        CtlResult r;
        if (!ctl.waitForFinished(120000)) return r;
        r.exitCode = ctl.exitCode();
        r.out = QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(ctl.readAllStandardError()).trimmed();
        return r;
    }
    // Folder id -> messages, as the PC shows them (tellvanectl has the program save first).
    std::map<int, int> PcCounts()
    {
        std::map<int, int> counts;
        const QJsonArray folders =
            QJsonDocument::fromJson(Ctl({u"folders"_s, u"--json"_s}).out.toUtf8()).array();
        for (const QJsonValue& f : folders)
            counts[f[u"id"_s].toInt()] = f[u"messages"_s].toInt();
        return counts;
    }
    int PhoneCount() { return int(phone.Dump().value(u"messages"_s).toArray().size()); }
    QString Mark() { return dir.file(u"Folders/"_s + phoneId + u"/fullsync.due"_s); }
    // An import ends with a full synchronisation due; it has run when the mark is gone.
    void WaitForTheSynchronisation()
    {
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(Mark()); }, std::chrono::seconds(60)))
            << Log().toStdString();
    }
    QString Log() const { return QString::fromUtf8(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    TempFolder dir;
    SimPhone phone{{u"--generate"_s, u"120"_s, u"--seed"_s, u"11"_s}};
    QString phoneId = phone.Dump().value(u"device"_s).toObject().value(u"id"_s).toString();
    QProcess program;
};

const QByteArray kNoItems =
    "<ExportResult><Device><DeviceID>x</DeviceID></Device><Folders><Folder><FolderID>1"
    "</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Inbox</Name>"
    "</Folder></Folders><Items/></ExportResult>";

TEST_F(ExchangeEndToEnd, ReimportingAnExportAddsNothingOnThePcOrThePhoneAndRulesKeepWorking)
{
    // A rule that answers one sender: it must still answer after the re-imports and the full
    // synchronisations they bring.
    tv::Rule reply;
    reply.name = u"Ping"_s;
    reply.fromNumbers = u"+4917012345<Ben>"_s;
    reply.contains = u"ping"_s;
    reply.replyText = u"pong"_s;
    reply.flags = tv::ruleflag::Active | tv::ruleflag::Reply;
    QDir().mkpath(dir.file(u"Folders"_s));
    tv::RuleStore rules;
    rules.SetPath(dir.file(u"Folders/rules.dat"_s));
    rules.Assign({reply});
    ASSERT_TRUE(rules.Save());
    Start();
    // An import without items makes a full synchronisation due: when it has run, the PC is in step.
    const QString empty = dir.file(u"empty.xml"_s);
    tv::test::writeFile(empty, kNoItems);
    const CtlResult none = Ctl({u"import"_s, empty});
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    WaitForTheSynchronisation();

    const std::map<int, int> pcBefore = PcCounts();
    const int phoneBefore = PhoneCount();
    ASSERT_GT(pcBefore.at(1), 0);
    const QString file = dir.file(u"backup.xml"_s);
    const CtlResult exported = Ctl({u"export"_s, file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const int written = exported.out.section(u' ', 0, 0).toInt();
    ASSERT_GT(written, 0) << exported.out.toStdString();

    for (int round = 0; round < 2; ++round) {
        const CtlResult imported = Ctl({u"import"_s, file});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString() << imported.out.toStdString();
        // "0 messages imported, N already there, S skipped": every written message is accounted for,
        // and only notices of the program itself (the welcome text) are skipped.
        const QStringList words = imported.out.section(u'\n', 0, 0).split(u' ');
        ASSERT_EQ(words.size(), 8) << imported.out.toStdString();
        EXPECT_EQ(words[0], u"0"_s) << imported.out.toStdString();
        EXPECT_EQ(words[3].toInt() + words[6].toInt(), written) << imported.out.toStdString();
        if (words[6].toInt() > 0) {
            EXPECT_TRUE(imported.out.contains(u"a notice of this program"_s));
        }
        EXPECT_FALSE(imported.out.contains(u"refused"_s)) << imported.out.toStdString();
        WaitForTheSynchronisation();
        EXPECT_EQ(PhoneCount(), phoneBefore);
        EXPECT_EQ(PcCounts(), pcBefore);
    }

    ASSERT_TRUE(phone.Control(u"sms\t+4917012345\tBen\tping after the re-import"_s).startsWith(u"OK"_s));
    EXPECT_TRUE(waitFor(
        [&] {
            for (const QJsonValue& s : phone.Dump().value(u"sent"_s).toArray())
                if (s[u"recipients"_s].toString() == u"+4917012345<Ben>"_s &&
                    s[u"body"_s].toString() == u"pong"_s)
                    return true;
            return false;
        },
        std::chrono::seconds(30)))
        << Log().toStdString();
}

// A crash after an import changed the phone, before the synchronisation ran: the mark left on disk
// makes the next start synchronise, even with synchronisation on connecting switched off.
TEST_F(ExchangeEndToEnd, AFullSynchronisationLeftDueByAnImportSurvivesARestart)
{
    Start(false);
    EXPECT_EQ(PcCounts()[1], 0) << "nothing synchronised with SyncConnect off";
    Stop();
    // What a kill -9 during the import leaves behind.
    tv::test::writeFile(Mark(), "1\n");
    Start(false);
    ASSERT_TRUE(waitFor([&] { return PcCounts()[1] > 0; }, std::chrono::seconds(60))) << Log().toStdString();
    WaitForTheSynchronisation();
}

} // namespace
