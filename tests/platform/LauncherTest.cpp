/*
 * Starts programs through the launcher and checks that each argument reaches them unchanged and
 * that no shell ever reads them. A helper records the arguments it gets in a file. The opener seam
 * (TELLVANE_OPENER) puts that helper in place of the desktop's opener, and OpenerArgument turns a
 * text without a scheme into an absolute path. Further tests start a helper while a lock is held,
 * to see that it inherits none, and a shell script, to see where its output goes.
 */
#include "platform/Launcher.h"

#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "tests/platform/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name)
    {
        qputenv(name, QFile::encodeName(value));
    }
    // The variable is removed, not restored to any earlier value, so a test must not rely on one
    // that was set before it.
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

QString helperProgram()
{
    return test::binFolder() + u"/tv_platform_helper"_s;
}

// The arguments the helper recorded, once it has written them.
QStringList recordedArguments(const QString& file)
{
    // The helper commits its record in one step, so once the file exists it holds the whole list.
    // A wait that gives up yields a list that no test expects.
    if (!test::waitFor([&] { return QFileInfo::exists(file); })) return {u"<nothing recorded>"_s};
    QStringList arguments;
    for (const QByteArray& part : test::readFile(file).split('\0'))
        arguments << QString::fromUtf8(part);
    // Take the arguments "a" and an empty one: the bytes are a, zero, zero, and they split into
    // "a", "" and "". Dropping the last part keeps the empty argument intact.
    arguments.removeLast(); // each argument ends with a zero byte
    return arguments;
}

// Quotes, a semicolon, command substitution, backticks, a pipe, redirection, an ampersand and a
// glob. A shell that read this text would run its commands, and two of them create a file named
// pwned in the current folder.
const QString kHostile = u"a file's \"name\"; rm -rf ~ $(touch pwned) `touch pwned` | > out & *"_s;

TEST(Launcher, EveryArgumentArrivesWholeAndNothingIsInterpreted)
{
    test::TempFolder folder;
    const QString record = folder.file(u"args"_s);
    ScopedEnv recordTo("TELLVANE_HELPER_RECORD", record);
    const QStringList arguments = {kHostile, QString(), u"  spaced  "_s, u"ünïcödé ☎"_s};
    QString error;
    qint64 pid = 0;
    ASSERT_TRUE(StartProgram(helperProgram(), arguments, &error, &pid)) << error.toStdString();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(recordedArguments(record), arguments);
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(u"pwned"_s)));
}

TEST(Launcher, OpenerGetsThePathOrUrlAsItsOnlyArgument)
{
    test::TempFolder folder;
    const QString record = folder.file(u"args"_s);
    ScopedEnv recordTo("TELLVANE_HELPER_RECORD", record);
    ScopedEnv opener("TELLVANE_OPENER", helperProgram());
    EXPECT_EQ(OpenerProgram(), helperProgram());

    const QString file = folder.file(kHostile + u".html"_s);
    ASSERT_TRUE(OpenWithDefaultHandler(file));
    EXPECT_EQ(recordedArguments(record), QStringList{file});
    QFile::remove(record);

    const QString url = u"https://example.org/page?q=a b&x=$(id);y"_s;
    ASSERT_TRUE(OpenWithDefaultHandler(url));
    EXPECT_EQ(recordedArguments(record), QStringList{url});
}

TEST(Launcher, TextsWithoutSchemeAreAbsolutePathsSoTheyCannotPassAsOptions)
{
    const QString here = QDir::currentPath();
    struct Case {
        QString given;
        QString passed;
    } const cases[] = {
        {u"https://example.org/a b"_s, u"https://example.org/a b"_s},
        {u"mailto:someone@example.org"_s, u"mailto:someone@example.org"_s},
        {u"file:///tmp/x.html"_s, u"file:///tmp/x.html"_s},
        {u"/tmp/sms.html"_s, u"/tmp/sms.html"_s},
        {u"--help"_s, here + u"/--help"_s},
        {u"-x:y"_s, here + u"/-x:y"_s},
        {u"pages/sms.html"_s, here + u"/pages/sms.html"_s},
    };
    // Texts with a scheme and absolute paths pass as given. Anything else gets the current folder
    // in front, so --help run from /work becomes /work/--help and cannot be taken for an option.
    // The text -x:y counts as a path despite its colon.
    for (const Case& c : cases)
        EXPECT_EQ(OpenerArgument(c.given), c.passed) << c.given.toStdString();
    EXPECT_EQ(OpenerProgram(), u"xdg-open"_s);
}

TEST(Launcher, AProgramThatCannotStartIsReported)
{
    test::TempFolder folder;
    QString error;
    EXPECT_FALSE(StartProgram(folder.file(u"no-such-program"_s), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(StartProgram(QString(), {}, &error));

    ScopedEnv opener("TELLVANE_OPENER", folder.file(u"no-such-opener"_s));
    error.clear();
    EXPECT_FALSE(OpenWithDefaultHandler(u"https://example.org"_s, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(OpenWithDefaultHandler(QString(), &error));
}

TEST(Launcher, AStartedProgramHoldsNoneOfOurLocks)
{
    test::TempFolder folder;
    const QString lockPath = folder.file(u"test.lck"_s);
    LockFile lock(lockPath);
    ASSERT_TRUE(lock.Acquire());

    // The helper stays alive until the event is set: long enough to hold the lock, had it got it.
    NamedEvent release(kWakeEventName, folder.path());
    const QString ready = folder.file(u"ready"_s);
    // Following the helper's protocol, it waits on the event forever (-1) without a ticket and
    // creates the ready file. The ready file is needed because nobody reads this helper's output.
    ASSERT_TRUE(StartProgram(
        helperProgram(), {u"wait"_s, kWakeEventName.toString(), folder.path(), u"-1"_s, u"plain"_s, ready}));
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(ready); }));
    // Had the helper kept a copy of the lock's handle, the lock would outlive this release and
    // IsLocked would still see it.
    lock.Release();
    EXPECT_FALSE(LockFile::IsLocked(lockPath));
    release.Set();
    NamedEvent::Remove(kWakeEventName, folder.path());
}

// What a started program writes is appended to the file the output seam names (the program log),
// and without one it goes nowhere: never onto the terminal of the program that started it.
TEST(Launcher, AStartedProgramWritesIntoTheLogNotOurTerminal)
{
    test::TempFolder folder;
    const QString log = folder.file(u"log.txt"_s);
    test::writeFile(log, "before\n");
    const QString done = folder.file(u"done"_s);
    // In a -c script $0 is the first argument after it, here the done path, so : > "$0" creates
    // that file as the last step, after both lines were written.
    const QStringList script = {u"-c"_s, u"echo said; echo complained >&2; : > \"$0\""_s, done};
    // The seam names the log at each start, and the script's standard output and error are
    // appended after what the log already held.
    SetStartedProgramOutput([&] { return log; });
    ASSERT_TRUE(StartProgram(u"/bin/sh"_s, script));
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(done); }));
    EXPECT_EQ(test::readFile(log), QByteArray("before\nsaid\ncomplained\n"));

    // Logging off: our own standard output and error, caught in a file here, stay empty.
    QFile::remove(done);
    SetStartedProgramOutput([] { return QString(); });
    const QString ours = folder.file(u"ours.txt"_s);
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    const int caught = ::open(QFile::encodeName(ours).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(caught, 0);
    ::dup2(caught, 1);
    ::dup2(caught, 2);
    // Only the start is wrapped, because the program takes its output handles when it starts. No
    // ASSERT runs while our own output is redirected, so a failure cannot leave it in the file.
    const bool started = StartProgram(u"/bin/sh"_s, script);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    for (int fd : {caught, savedOut, savedErr})
        ::close(fd);
    SetStartedProgramOutput({});
    ASSERT_TRUE(started);
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(done); }));
    EXPECT_EQ(test::readFile(ours), QByteArray());
    EXPECT_EQ(test::readFile(log), QByteArray("before\nsaid\ncomplained\n"));
}

} // namespace
} // namespace tv
