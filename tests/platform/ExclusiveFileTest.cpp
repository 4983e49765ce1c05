/*
 * Tests ExclusiveFile, which opens a file under a lock that conflicts with any other open, even a
 * second handle in the same process. The tests cover the four open modes and the rights of new
 * files, and the retry loop set by OpenRetry, whose callback runs only for sharing violations.
 * They also cover ReplaceContent, which swaps the whole content through a temporary file and moves
 * the lock along, and ErrnoText's wording. HelperProcess runs tv_platform_helper as a second
 * process. It shows the lock holding across processes, dropping when its holder is killed, and
 * keeping concurrent read-modify-replace cycles from losing updates.
 */
#include "platform/ExclusiveFile.h"

#include "platform/ErrnoText.h"
#include "tests/platform/HelperProcess.h"
#include "tests/platform/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <errno.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;
using Mode = tv::ExclusiveFile::Mode;

namespace tv {
namespace {

// A zero wait keeps retries from sleeping. The callback receives the number of the attempt that
// just failed with a sharing violation.
OpenRetry quickRetry(int attempts, std::function<void(int)> onSharingViolation = {})
{
    OpenRetry retry;
    retry.attempts = attempts;
    retry.wait = std::chrono::milliseconds(0);
    retry.onSharingViolation = std::move(onSharingViolation);
    return retry;
}

// Only the permission bits, setuid, setgid and sticky included, are kept, so results compare
// directly with 0600 or 0640.
mode_t permissionsOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(ErrnoText, SystemTextThenErrnoOrErrnoAlone)
{
    // The system's text comes first, then the number. For 98765 only the "(errno=…)" part is
    // expected.
    EXPECT_EQ(ErrnoText(ENOENT), u"No such file or directory (errno=2)"_s);
    EXPECT_EQ(ErrnoText(EACCES), u"Permission denied (errno=13)"_s);
    EXPECT_EQ(ErrnoText(98765), u"(errno=98765)"_s);
}

TEST(ExclusiveFile, ModesOpenCreateTruncateKeepAndAppend)
{
    struct Case {
        const char* name;
        Mode mode;
        std::optional<QByteArray> before; // nullopt: the file does not exist
        QByteArray readBack;              // what ReadAll gives right after the open
        QByteArray written;               // written at position 0 after the read
        QByteArray after;                 // the file afterwards
    };
    const std::vector<Case> cases = {
        {"read existing", Mode::Read, "old content", "old content", {}, "old content"},
        {"write creates", Mode::Write, std::nullopt, "", "new", "new"},
        {"write truncates", Mode::Write, "old content", "", "new", "new"},
        {"read-write creates", Mode::ReadWrite, std::nullopt, "", "new", "new"},
        {"read-write keeps", Mode::ReadWrite, "old content", "old content", "NEW", "NEW content"},
        {"append creates", Mode::Append, std::nullopt, "", "new", "new"},
        {"append adds at the end", Mode::Append, "old", "", "new", "oldnew"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const QString path = folder.file(u"list.dat"_s);
        if (c.before) test::writeFile(path, *c.before);
        ExclusiveFile file;
        ASSERT_TRUE(file.Open(path, c.mode)) << file.ErrorText().toStdString();
        EXPECT_EQ(file.Attempts(), 1);
        // Write and Append give nothing to read back, so ReadAll is checked only in Read and
        // ReadWrite modes.
        if (c.mode != Mode::Write && c.mode != Mode::Append) {
            EXPECT_EQ(file.ReadAll(), c.readBack);
        }
        if (!c.written.isEmpty()) {
            // In Append mode the write still lands at the end despite the seek, giving "oldnew".
            // In ReadWrite it overwrites the first three bytes, giving "NEW content".
            ASSERT_TRUE(file.Seek(0));
            EXPECT_TRUE(file.Write(c.written));
        }
        file.Close();
        EXPECT_EQ(test::readFile(path), c.after);
        // Only files created by this open are checked for 0600. Existing files keep the rights
        // writeFile gave them.
        if (!c.before) {
            EXPECT_EQ(permissionsOf(path), 0600u) << "new files are the user's alone";
        }
    }
}

TEST(ExclusiveFile, MissingFileEndsTheTriesAtOnceAndOtherErrorsAreRetriedWithoutWaiting)
{
    test::TempFolder folder;
    int violations = 0;
    ExclusiveFile file;
    // A missing file will not appear by waiting, so only one of the ten attempts is made and the
    // callback never runs.
    EXPECT_FALSE(
        file.Open(folder.file(u"missing.dat"_s), Mode::Read, quickRetry(10, [&](int) { ++violations; })));
    EXPECT_TRUE(file.IsNotFound());
    EXPECT_FALSE(file.IsSharingViolation());
    EXPECT_EQ(file.Attempts(), 1);
    EXPECT_EQ(file.ErrorText(), u"No such file or directory (errno=2)"_s);

    // A folder in place of the file: not a sharing violation, so no waiting between the tries.
    EXPECT_FALSE(file.Open(folder.path(), Mode::Write, quickRetry(4, [&](int) { ++violations; })));
    EXPECT_EQ(file.Error(), EISDIR);
    // All four attempts are made, but violations stays 0 because EISDIR is not a sharing
    // violation.
    EXPECT_EQ(file.Attempts(), 4);
    EXPECT_EQ(violations, 0);
}

TEST(ExclusiveFile, ContentionIsASharingViolationRetriedUntilTheAttemptsRunOut)
{
    test::TempFolder folder;
    const QString path = folder.file(u"inbox.dat"_s);
    test::writeFile(path, "precious");
    ExclusiveFile holder;
    ASSERT_TRUE(holder.Open(path, Mode::Read));

    std::vector<int> violations;
    ExclusiveFile contender;
    // The holder is in this same process, and its open still blocks the contender.
    EXPECT_FALSE(contender.Open(path, Mode::Write, quickRetry(3, [&](int n) { violations.push_back(n); })));
    EXPECT_TRUE(contender.IsSharingViolation());
    EXPECT_EQ(contender.Attempts(), 3);
    EXPECT_EQ(violations, (std::vector<int>{1, 2})) << "no wait after the last attempt";
    EXPECT_EQ(contender.ErrorText(), u"The file is in use by another process. (errno=%1)"_s.arg(EWOULDBLOCK));
    EXPECT_EQ(test::readFile(path), "precious") << "a writer that did not get the lock must not truncate";
}

TEST(ExclusiveFile, OpenSucceedsOnceTheHolderLetsGoDuringTheRetries)
{
    test::TempFolder folder;
    const QString path = folder.file(u"sent.dat"_s);
    ExclusiveFile holder;
    ASSERT_TRUE(holder.Open(path, Mode::Write));
    ASSERT_TRUE(holder.Write(QByteArray("done")));

    ExclusiveFile reader;
    // The callback after the second failed attempt closes the holder, so the third attempt
    // succeeds and reads the "done" the holder wrote.
    ASSERT_TRUE(reader.Open(path, Mode::Read, quickRetry(10, [&](int attempt) {
                                if (attempt == 2) holder.Close();
                            })));
    EXPECT_EQ(reader.Attempts(), 3);
    EXPECT_EQ(reader.ReadAll(), "done");
}

TEST(ExclusiveFile, AnotherProcessHoldingTheFileBlocksUntilItDies)
{
    test::TempFolder folder;
    const QString path = folder.file(u"outboxapi.dat"_s);
    // The helper reports "open" once it holds the file, so the lock is known to be taken before
    // this test tries.
    test::HelperProcess other({u"open"_s, path, u"1"_s, u"0"_s});
    ASSERT_EQ(other.line(), "open");

    ExclusiveFile file;
    EXPECT_FALSE(file.Open(path, Mode::ReadWrite, quickRetry(2)));
    EXPECT_TRUE(file.IsSharingViolation());

    other.kill(); // a crash: the system drops the lock
    ASSERT_TRUE(file.Open(path, Mode::ReadWrite, quickRetry(1)));

    // Now this test's handle holds the lock, so the helper's open fails with EWOULDBLOCK and exit
    // code 1.
    test::HelperProcess blocked({u"open"_s, path, u"2"_s, u"0"_s});
    EXPECT_EQ(blocked.line(), "fail " + QByteArray::number(EWOULDBLOCK)) << "and we keep it from the others";
    EXPECT_EQ(blocked.exitCode(), 1);
}

TEST(ExclusiveFile, ReplaceContentSwapsTheWholeFileAndKeepsTheLock)
{
    test::TempFolder folder;
    const QString path = folder.file(u"folders.dat"_s);
    test::writeFile(path, "the old, longer content");
    ::chmod(QFile::encodeName(path).constData(), 0640);

    ExclusiveFile file;
    ASSERT_TRUE(file.Open(path, Mode::ReadWrite));
    ASSERT_TRUE(file.ReplaceContent("new"));
    EXPECT_EQ(test::readFile(path), "new");
    EXPECT_EQ(permissionsOf(path), 0640u) << "the new file keeps the rights of the old one";

    ExclusiveFile other;
    EXPECT_FALSE(other.Open(path, Mode::Read, quickRetry(1)));
    EXPECT_TRUE(other.IsSharingViolation()) << "the lock moved to the new file";

    // The write lands after "new", so after the replacement the handle stands at the end of the
    // new content.
    EXPECT_TRUE(file.Write(QByteArray("+more")));
    file.Close();
    EXPECT_EQ(test::readFile(path), "new+more");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"folders.dat"_s})
        << "no temporary left";
}

TEST(ExclusiveFile, ReplaceContentClearsTheLeftoversOfAKilledWriter)
{
    test::TempFolder folder;
    const QString path = folder.file(u"inbox.dat"_s);
    test::writeFile(path, "old");
    test::writeFile(path + u".tmp-a1B2c3"_s, "half");   // what a writer killed half way leaves
    test::writeFile(folder.file(u"sent.dat.tmp-a1B2c3"_s), "another list's");

    ExclusiveFile file;
    ASSERT_TRUE(file.Open(path, Mode::ReadWrite));
    ASSERT_TRUE(file.ReplaceContent("new"));
    file.Close();
    QStringList left = QDir(folder.path()).entryList(QDir::Files);
    left.sort();
    // Only the leftover named after this file plus ".tmp-" is removed. Another list's temporary
    // with the same suffix stays.
    EXPECT_EQ(left, (QStringList{u"inbox.dat"_s, u"sent.dat.tmp-a1B2c3"_s}));
}

TEST(ExclusiveFile, AFailedReplaceLeavesTheOldFile)
{
    test::TempFolder folder;
    const QString sub = folder.file(u"device"_s);
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + u"/contacts.dat"_s;
    ExclusiveFile file;
    ASSERT_TRUE(file.Open(path, Mode::Write));
    ASSERT_TRUE(file.Write(QByteArray("kept")));
    // The folder's name goes away under the open file: there is nowhere to put the temporary.
    ASSERT_TRUE(QDir().rename(sub, folder.file(u"moved"_s)));
    // The failure is reported as not found, the handle stays open, and the content already written
    // remains under the folder's new name.
    EXPECT_FALSE(file.ReplaceContent("lost"));
    EXPECT_TRUE(file.IsNotFound());
    EXPECT_TRUE(file.IsOpen());
    file.Close();
    EXPECT_EQ(test::readFile(folder.file(u"moved/contacts.dat"_s)), "kept");
}

// Two processes each add 1 to a number, many times, each step under the lock and saved by
// replacing the file. Every step must count: a step that locked a file that was being replaced
// would write into a file nobody sees any more, and the total would come out short.
TEST(ExclusiveFile, ConcurrentReplacingWritersLoseNoUpdate)
{
    test::TempFolder folder;
    const QString path = folder.file(u"counter.dat"_s);
    test::writeFile(path, "0");
    constexpr int kSteps = 100;
    // exitCode waits for each helper to finish before the file is read. With no update lost, the
    // total is 2 × 100 = 200.
    test::HelperProcess first({u"count"_s, path, QString::number(kSteps)});
    test::HelperProcess second({u"count"_s, path, QString::number(kSteps)});
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(test::readFile(path), QByteArray::number(2 * kSteps));
}

} // namespace
} // namespace tv
