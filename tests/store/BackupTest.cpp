#include "store/Backup.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::writeFile;

namespace {

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class Backup : public ::testing::Test {
protected:
    QString device() const { return dir.path() + u"/Folders/ph"_s; }
    QString backup(const QString& sub) const { return dir.path() + u"/Backup/"_s + sub; }
    void step(int baseline, int now, const QDateTime& when = QDateTime(QDate(2024, 2, 9), QTime(7, 5)))
    {
        BackupStep(dir.path(), device(), u"ph"_s, baseline, now, when);
    }
    TempFolder dir;
};

} // namespace

TEST_F(Backup, NothingBeforeTheFirstPhone)
{
    BackupStep(dir.path(), dir.path() + u"/Folders/"_s, QString(), 1000, 0, QDateTime::currentDateTime());
    EXPECT_FALSE(QDir(backup({})).exists());
}

TEST_F(Backup, GenerationsRotateByRenamingWithOneCopyPerSave)
{
    QDir().mkpath(device() + u"/sub"_s);
    writeFile(device() + u"/sub/deep.dat"_s, "deep");
    writeFile(device() + u"/inbox.dat"_s, "v1");
    writeFile(device() + u"/old.dat"_s, "old");
    step(0, 0);
    EXPECT_EQ(readFile(backup(u"Folder1/inbox.dat"_s)), QByteArray("v1"));
    EXPECT_FALSE(QDir(backup(u"Folder2"_s)).exists()); // one copy, not five
    EXPECT_FALSE(QFile::exists(backup(u"Folder1/sub"_s))); // only files directly in the folder

    QFile::remove(device() + u"/old.dat"_s);
    for (const char* v : {"v2", "v3", "v4", "v5", "v6"}) {
        const ino_t newest = inodeOf(backup(u"Folder1/inbox.dat"_s));
        writeFile(device() + u"/inbox.dat"_s, v);
        step(0, 0);
        EXPECT_EQ(inodeOf(backup(u"Folder2/inbox.dat"_s)), newest) << "renamed, not copied again";
    }
    // Folder1 is the newest copy, Folder5 the oldest; each is the device folder as it was.
    const char* expected[] = {"v6", "v5", "v4", "v3", "v2"};
    for (int h = 1; h <= 5; ++h)
        EXPECT_EQ(readFile(backup(u"Folder%1/inbox.dat"_s.arg(h))), QByteArray(expected[h - 1])) << h;
    EXPECT_FALSE(QFile::exists(backup(u"Folder1/old.dat"_s)));
    EXPECT_FALSE(QDir(backup(u"Folder6"_s)).exists());
}

TEST_F(Backup, NoNewGenerationWhileTheDeviceFolderIsUnchanged)
{
    // Every listing of another program asks for a save: five of them must not wipe the history.
    QDir().mkpath(device());
    writeFile(device() + u"/inbox.dat"_s, "v1");
    step(0, 0);
    writeFile(device() + u"/inbox.dat"_s, "v2");
    step(0, 0);
    for (int i = 0; i < 5; ++i)
        step(0, 0);
    EXPECT_EQ(readFile(backup(u"Folder1/inbox.dat"_s)), QByteArray("v2"));
    EXPECT_EQ(readFile(backup(u"Folder2/inbox.dat"_s)), QByteArray("v1"));
    EXPECT_FALSE(QDir(backup(u"Folder3"_s)).exists());

    // A change of the same size, a new file and a removed file each count as a change.
    const ino_t before = inodeOf(backup(u"Folder1/inbox.dat"_s));
    writeFile(device() + u"/inbox.dat"_s, "v3");
    step(0, 0);
    EXPECT_EQ(readFile(backup(u"Folder1/inbox.dat"_s)), QByteArray("v3"));
    EXPECT_EQ(inodeOf(backup(u"Folder2/inbox.dat"_s)), before);
    writeFile(device() + u"/sent.dat"_s, "s");
    step(0, 0);
    EXPECT_EQ(readFile(backup(u"Folder1/sent.dat"_s)), QByteArray("s"));
    QFile::remove(device() + u"/sent.dat"_s);
    step(0, 0);
    EXPECT_FALSE(QFile::exists(backup(u"Folder1/sent.dat"_s)));
    EXPECT_EQ(readFile(backup(u"Folder5/inbox.dat"_s)), QByteArray("v1"));
}

TEST_F(Backup, TemporaryFilesOfKilledSavesAreNeitherCopiedNorKept)
{
    QDir().mkpath(device());
    writeFile(device() + u"/inbox.dat"_s, "v1");
    writeFile(device() + u"/inbox.dat.tmp-Ab12Cd"_s, "half a save"); // left by a save killed half way
    // A save going on right now holds its temporary file locked: it is neither copied nor touched.
    const QString live = device() + u"/sent.dat.tmp-Zz99yy"_s;
    writeFile(live, "being written");
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    step(1000, 10); // with a dated snapshot too

    EXPECT_FALSE(QFile::exists(device() + u"/inbox.dat.tmp-Ab12Cd"_s));
    EXPECT_TRUE(QFile::exists(live));
    ::close(fd);
    for (const QString& folder : {backup(u"Folder1"_s), backup(u"20240209 0705"_s)}) {
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"inbox.dat"_s})
            << folder.toStdString();
    }
}

TEST_F(Backup, DatedSnapshotWhenTheStoreShrank)
{
    QDir().mkpath(device());
    writeFile(device() + u"/inbox.dat"_s, "a");
    const QString snapshot = backup(u"20240209 0705"_s);
    step(1000, 950);
    EXPECT_FALSE(QDir(snapshot).exists());
    step(1000, 949);
    EXPECT_EQ(readFile(snapshot + u"/inbox.dat"_s), QByteArray("a"));
    // A second snapshot in the same minute replaces the first one's files.
    writeFile(device() + u"/inbox.dat"_s, "b");
    step(1000, 100, QDateTime(QDate(2024, 2, 9), QTime(7, 5, 59)));
    EXPECT_EQ(readFile(snapshot + u"/inbox.dat"_s), QByteArray("b"));
    // The snapshot, and the generations of the two states the device folder had.
    EXPECT_EQ(QDir(backup({})).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(Backup, CopyFolderFilesCreatesBothFoldersAndReplaces)
{
    const QString src = dir.path() + u"/a"_s;
    const QString dst = dir.path() + u"/b/c"_s;
    CopyFolderFiles(src, dst);
    EXPECT_TRUE(QDir(src).exists());
    EXPECT_TRUE(QDir(dst).exists());
    writeFile(src + u"/x.dat"_s, "new");
    writeFile(dst + u"/x.dat"_s, "old");
    writeFile(dst + u"/only.dat"_s, "mine");
    CopyFolderFiles(src, dst);
    EXPECT_EQ(readFile(dst + u"/x.dat"_s), QByteArray("new"));
    EXPECT_EQ(readFile(dst + u"/only.dat"_s), QByteArray("mine"));
    EXPECT_EQ(QDir(dst).entryList(QDir::Files).size(), 2); // no temporary copies left
}
