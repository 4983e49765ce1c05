/*
 * Checks the lock file: it is created private (0600) and held until it is released or its holder
 * dies. A second holder, in this process or another, is refused with EWOULDBLOCK. IsLocked probes
 * the lock without creating or taking it. A helper process takes the lock on request and keeps it
 * until it is told to finish.
 */
#include "platform/LockFile.h"

#include "tests/platform/HelperProcess.h"
#include "tests/platform/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

mode_t permissionsOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The mask keeps the permission bits together with the set-id and sticky bits. If stat fails,
    // the zeroed struct gives 0.
    return info.st_mode & 07777;
}

TEST(LockFile, CreatesAPrivateFileAndHoldsItUntilReleased)
{
    test::TempFolder folder;
    const QString path = folder.file(kSingleInstanceLockName.toString());
    LockFile lock(path);
    EXPECT_FALSE(LockFile::IsLocked(path));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the probe must not create the file";

    ASSERT_TRUE(lock.Acquire());
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(lock.Acquire()) << "acquiring again while held is no error";
    EXPECT_EQ(permissionsOf(path), 0600u);
    EXPECT_TRUE(LockFile::IsLocked(path));

    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_FALSE(LockFile::IsLocked(path));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(LockFile, SecondHolderInTheSameProcessFailsAndTheProbeDoesNotDisturbTheHolder)
{
    test::TempFolder folder;
    const QString path = folder.file(kConnectedLockName.toString());
    LockFile first(path);
    LockFile second(path);
    ASSERT_TRUE(first.Acquire());
    // Two LockFile objects on one path conflict even inside one process, so the lock belongs to
    // the open file, not to the process.
    EXPECT_FALSE(second.Acquire());
    EXPECT_EQ(second.LastError(), EWOULDBLOCK);
    EXPECT_TRUE(second.LastErrorText().contains(u"(errno=%1)"_s.arg(EWOULDBLOCK)));

    // A probe between a release and an acquire must never make the acquire fail: it takes no lock.
    first.Release();
    EXPECT_FALSE(LockFile::IsLocked(path));
    EXPECT_TRUE(second.Acquire());
    EXPECT_TRUE(LockFile::IsLocked(path));
    { // the destructor releases
        LockFile scoped(path);
        second.Release();
        // second lets go first, so scoped can take the lock; leaving the block must free it again.
        ASSERT_TRUE(scoped.Acquire());
    }
    EXPECT_FALSE(LockFile::IsLocked(path));
}

TEST(LockFile, AnOlderFileWithWiderRightsBecomesPrivate)
{
    test::TempFolder folder;
    const QString path = folder.file(u"enable.lck"_s);
    // The file is created first with wider rights, so Acquire has to narrow an existing file
    // rather than just create a new one.
    test::writeFile(path, {});
    ::chmod(QFile::encodeName(path).constData(), 0666);
    LockFile lock(path);
    ASSERT_TRUE(lock.Acquire());
    EXPECT_EQ(permissionsOf(path), 0600u);
}

TEST(LockFile, FailsWithTheSystemErrorWhenTheFolderIsMissing)
{
    test::TempFolder folder;
    LockFile lock(folder.file(u"missing/test.lck"_s));
    EXPECT_FALSE(lock.Acquire());
    EXPECT_EQ(lock.LastError(), ENOENT);
    // The text is the system's message followed by the errno in parentheses.
    EXPECT_EQ(lock.LastErrorText(), u"No such file or directory (errno=2)"_s);
}

TEST(LockFile, AnotherProcessCannotTakeItWhileHeldAndCanAfterReleaseOrDeath)
{
    test::TempFolder folder;
    const QString path = folder.file(u"test.lck"_s);
    LockFile mine(path);
    ASSERT_TRUE(mine.Acquire());
    {
        test::HelperProcess other({u"lock"_s, path});
        EXPECT_EQ(other.line(), "busy");
        EXPECT_EQ(other.exitCode(), 1);
    }
    mine.Release();

    test::HelperProcess holder({u"lock"_s, path});
    ASSERT_EQ(holder.line(), "held");
    EXPECT_TRUE(LockFile::IsLocked(path)) << "another process learns that the holder is there";
    EXPECT_FALSE(mine.Acquire());
    EXPECT_EQ(mine.LastError(), EWOULDBLOCK);

    holder.kill(); // a crash: the system drops the lock
    EXPECT_FALSE(LockFile::IsLocked(path));
    EXPECT_TRUE(mine.Acquire());

    mine.Release();
    test::HelperProcess polite({u"lock"_s, path});
    ASSERT_EQ(polite.line(), "held");
    // finish ends the helper's wait on its stdin. The helper then exits 0 and its lock goes with
    // it, so ours can be taken.
    EXPECT_EQ(polite.finish(), 0);
    EXPECT_TRUE(mine.Acquire());
}

} // namespace
} // namespace tv
