// The automatic start at log-in: the XDG autostart entry in the test's own config folder.
#include "platform/Autostart.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::Autostart;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pointing XDG_CONFIG_HOME at the temporary folder makes Autostart write under it, so the
        // real autostart folder is never touched. TearDown removes the variable again for later
        // tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        entry = dir.file(u"autostart/org.tellvane.Tellvane.desktop"_s);
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    tv::test::TempFolder dir;
    QString entry;
};

} // namespace

TEST_F(AutostartTest, RegisterWritesAnEntryUnregisterRemovesIt)
{
    EXPECT_EQ(Autostart::EntryPath(), entry);
    // State gives 0 while no entry exists and 1 once Register has written one.
    EXPECT_EQ(Autostart::State(), 0);
    QString error;
    ASSERT_TRUE(Autostart::Register(u"/opt/tellvane/bin/Tellvane"_s, {u"--minimized"_s}, &error))
        << error.toStdString();
    EXPECT_EQ(Autostart::State(), 1);
    const QByteArray text = tv::test::readFile(entry);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nExec=/opt/tellvane/bin/Tellvane --minimized\n")) << text.constData();

    ASSERT_TRUE(Autostart::Unregister(&error));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(Autostart::State(), 0);
    EXPECT_TRUE(Autostart::Unregister(&error)) << "a missing entry is no error";
}

TEST_F(AutostartTest, ExecQuotesWhatTheDesktopWouldSplitOrExpand)
{
    // A path with a space is quoted and '%' is doubled. Inside quotes, '"', '`', '$' and '\' each
    // get a backslash, and then every backslash is doubled. So say "hi"` becomes "say \"hi\"\`"
    // and then "say \\"hi\\"\\`".
    const struct {
        QString program;
        QStringList arguments;
        QString exec;
    } cases[] = {
        {u"/usr/bin/Tellvane"_s, {u"--minimized"_s}, u"/usr/bin/Tellvane --minimized"_s},
        {u"/home/a b/Tellvane"_s, {}, u"\"/home/a b/Tellvane\""_s},
        {u"/x/Tellvane"_s, {u"--data-dir"_s, u"/d/100%"_s}, u"/x/Tellvane --data-dir /d/100%%"_s},
        // Quoting escapes '$' and '\'; the value escape then doubles every backslash.
        {u"/x/Tellvane"_s, {u"/d/$HOME \\x"_s}, u"/x/Tellvane \"/d/\\\\$HOME \\\\\\\\x\""_s},
        {u"/x/Tellvane"_s, {u"say \"hi\"`"_s}, u"/x/Tellvane \"say \\\\\"hi\\\\\"\\\\`\""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Autostart::ExecLine(c.program, c.arguments), c.exec) << c.exec.toStdString();
}

TEST_F(AutostartTest, AnEntrySwitchedOffOnTheDesktopCountsAsOff)
{
    // Either line switches the entry off on desktops that read it, so State must report 0 even
    // though the file exists.
    for (const QByteArray& line :
         {QByteArray("Hidden=true"), QByteArray("X-GNOME-Autostart-enabled=false")}) {
        // The autostart folder does not exist yet in a fresh temporary folder, so it has to be
        // created before the entry is written.
        QDir().mkpath(QFileInfo(entry).path());
        tv::test::writeFile(entry, "[Desktop Entry]\nType=Application\nExec=Tellvane\n" + line + "\n");
        EXPECT_EQ(Autostart::State(), 0) << line.constData();
    }
}
