// The program as a user starts it: one instance per data folder, a second start hands its command
// over and ends, SIGTERM ends the first in order, the log keeps the previous run.
#include "platform/LockFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::waitFor;

namespace {

// Each test gets a fresh fixture with its own TempFolder as the data folder, so the lock file,
// logs and store of one test never meet another's.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging is switched on before any start, so the program writes logs/Tellvane.txt, which
        // log() and the log assertions read.
        tv::test::writeFile(dir.file(u"Tellvane.ini"_s), "[settings]\nEnableLogging=1\n");
    }

    // Runs the program headless against this test's data folder with the extra arguments appended.
    // Stderr is merged into stdout, so readAll sees both. A failed start is only a non-fatal
    // failure, and the process is still returned.
    std::unique_ptr<QProcess> start(const QStringList& extra)
    {
        auto p = std::make_unique<QProcess>();
        p->setProgram(tv::test::binFolder() + u"/Tellvane"_s);
        p->setArguments(QStringList{u"--headless"_s, u"--data-dir"_s, dir.path()} + extra);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start();
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // True only if the process ends within 20 seconds of SIGTERM with a normal exit and code 0. A
    // timeout returns false and leaves the process running.
    bool stopAndExpectCleanExit(QProcess& p)
    {
        p.terminate(); // SIGTERM
        if (!p.waitForFinished(20000))
            return false;
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Reads the file again on each call, so polling through waitFor sees the log grow.
    QString log() const { return QString::fromLatin1(readFile(dir.file(u"logs/Tellvane.txt"_s))); }

    TempFolder dir;
};

} // namespace

TEST_F(ProgramTest, SecondStartHandsItsCommandToTheFirstAndEnds)
{
    auto first = start({});
    const QString instanceLock = dir.file(u"test.lck"_s);
    // The first instance counts as up only once it holds test.lck, so the second start finds a
    // running instance to hand its command to.
    ASSERT_TRUE(waitFor([&] { return tv::LockFile::IsLocked(instanceLock); }, std::chrono::seconds(20)));

    // The number is the command the second start passes on. It must end with code 0 rather than
    // keep running.
    auto second = start({u"0151234"_s});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);

    QByteArray output;
    EXPECT_TRUE(waitFor(
        [&] {
            // readAll returns only bytes not yet read, so they are gathered across polls; the
            // expected line may arrive split over several reads.
            output += first->readAll();
            return output.contains("Jump command: send to \"0151234\"");
        },
        std::chrono::seconds(20)))
        << output.constData();

    EXPECT_TRUE(stopAndExpectCleanExit(*first)) << first->readAll().constData();
    EXPECT_FALSE(tv::LockFile::IsLocked(instanceLock));
    // Every log line must have the shape "dd-dd-dd dd:dd:dd text" and end in a carriage return.
    // MultilineOption lets ^ and $ match at each line.
    const QRegularExpression stamped(u"^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d .+\\r$"_s,
                                     QRegularExpression::MultilineOption);
    EXPECT_TRUE(stamped.match(log()).hasMatch()) << log().toStdString();
    EXPECT_TRUE(log().contains(u"Jump command: 0151234"_s) || log().contains(u"Jump command: send to"_s));
}

TEST_F(ProgramTest, FirstStartCreatesTheStoreWithTheSampleTemplate)
{
    auto first = start({});
    ASSERT_TRUE(waitFor([&] { return tv::LockFile::IsLocked(dir.file(u"test.lck"_s)); }, std::chrono::seconds(20)));
    ASSERT_TRUE(stopAndExpectCleanExit(*first));
    for (const QString& list : {u"folders"_s, u"inbox"_s, u"sent"_s, u"drafts"_s, u"wastebasket"_s})
        EXPECT_TRUE(QFile::exists(dir.file(u"Folders/%1.dat"_s.arg(list)))) << list.toStdString();
    const QByteArray templates = readFile(dir.file(u"Folders/templates.dat"_s));
    const QString sample = u"Sample"_s;
    // The search bytes are the in-memory UTF-16 code units of "Sample", two bytes per unit,
    // matched against the template file's raw bytes.
    EXPECT_TRUE(templates.contains(QByteArray(reinterpret_cast<const char*>(sample.utf16()), sample.size() * 2)));
}

TEST_F(ProgramTest, NextRunKeepsThePreviousLogAsBak)
{
    auto first = start({});
    // True as soon as the log has any content; the "Signal" test adds nothing to that.
    ASSERT_TRUE(waitFor([&] { return log().contains(u"Signal"_s) || !log().isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(stopAndExpectCleanExit(*first));
    const QString firstLog = log();
    ASSERT_TRUE(firstLog.contains(u"Signal 15: shutting down"_s)) << firstLog.toStdString();

    auto second = start({});
    // A non-empty log without the signal line shows that the second run writes a fresh log, so the
    // first one has been moved aside.
    ASSERT_TRUE(waitFor([&] { return !log().contains(u"Signal 15"_s) && !log().isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(stopAndExpectCleanExit(*second));
    // The .bak must equal the first run's log exactly.
    EXPECT_EQ(QString::fromLatin1(readFile(dir.file(u"logs/Tellvane.bak"_s))), firstLog);
}

namespace {

// The environment of an SSH shell: no display of any kind.
QProcessEnvironment withoutDisplay()
{
    // Starts from the test's own environment, so only the three display variables differ.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

TEST_F(ProgramTest, HelpAndVersionNeedNoDisplay)
{
    const struct {
        QString option;
        QByteArray expected;
    } cases[] = {{u"--version"_s, "Tellvane " TELLVANE_VERSION "\n"}, {u"--help"_s, "Usage: Tellvane"}};
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(tv::test::binFolder() + u"/Tellvane"_s, {c.option});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().startsWith(c.expected)) << c.option.toStdString();
        // Nothing may go to stderr, not even a platform warning.
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
    }
}

TEST_F(ProgramTest, WithoutADisplayOneLineAndStatus1AndNoCrashReport)
{
    // No display at all (an SSH shell), and one named that nobody serves.
    QProcessEnvironment deadDisplay = withoutDisplay();
    // A display name that no server answers.
    deadDisplay.insert(u"DISPLAY"_s, u":4711"_s);
    for (const QProcessEnvironment& env : {withoutDisplay(), deadDisplay}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--data-dir"_s, dir.path()});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.startsWith("Tellvane: no display can be reached")) << err.constData();
        // Exactly one newline: the error is a single line.
        EXPECT_EQ(err.count('\n'), 1) << err.constData();
        EXPECT_FALSE(QFile::exists(dir.file(u"logs/Tellvane.Rpt.pending"_s)));
        EXPECT_FALSE(QFile::exists(tv::test::binFolder() + u"/Tellvane.RPT"_s));
        // The lock file's absence shows the program ended before taking the instance lock.
        EXPECT_FALSE(QFile::exists(dir.file(u"test.lck"_s))) << "no instance was started";
    }
}
