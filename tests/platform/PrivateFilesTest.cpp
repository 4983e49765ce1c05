// Who may read what the program keeps: the settings file and its folder are the user's alone, and
// only a folder the program creates is made private (a folder the user named keeps its rights).
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(PrivateFiles, TheSettingsFileAndItsFolderAreTheUsersAlone)
{
    // The settings hold the Wi-Fi code, the phone's identity and the auto-reply text.
    test::TempFolder home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    DataPaths p; // no --data-dir: the desktop's settings location
    const QString folder = home.path() + u"/Tellvane Free"_s;
    for (const bool existedWide : {false, true}) {
        SCOPED_TRACE(existedWide);
        QDir(folder).removeRecursively();
        if (existedWide) {
            // Left by an earlier version with the usual rights.
            ASSERT_TRUE(QDir().mkpath(folder));
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            test::writeFile(folder + u"/Tellvane.ini"_s, "[settings]\n");
            ::chmod(QFile::encodeName(folder + u"/Tellvane.ini"_s).constData(), 0644);
        }
        {
            const auto profile = openProfile(p);
            ASSERT_EQ(profile->fileName(), folder + u"/Tellvane.ini"_s);
            profile->setValue(u"settings/WifiCode"_s, u"1234"_s);
            profile->sync();
        }
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        EXPECT_EQ(modeOf(folder + u"/Tellvane.ini"_s), mode_t(0600));
    }
}

TEST(PrivateFiles, OnlyADataFolderTheProgramCreatesIsMadePrivate)
{
    test::TempFolder base;
    const QString shared = base.path() + u"/shared"_s;
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    const DataPaths given = DataPaths::resolve({u"Tellvane"_s, u"--data-dir"_s, shared});
    EXPECT_EQ(given.dataFolder, shared);
    EXPECT_EQ(modeOf(shared), mode_t(0755));

    const QString fresh = base.path() + u"/fresh"_s;
    const DataPaths created = DataPaths::resolve({u"Tellvane"_s, u"--data-dir"_s, fresh});
    EXPECT_EQ(created.dataFolder, fresh);
    EXPECT_EQ(modeOf(fresh), mode_t(0700));
    EXPECT_EQ(modeOf(fresh + u"/logs"_s), mode_t(0700));
}
