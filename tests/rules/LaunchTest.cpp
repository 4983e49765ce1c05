// The launch action's words: a message text stays one argument, whatever it holds.
#include "platform/Launcher.h"
#include "rules/LaunchCommand.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

const QString kHostile[] = {
    u"\"; rm -rf ~"_s, u"$(touch /tmp/tellvane-pwned)"_s, u"`id`"_s, u"'single' \"double\""_s,
    u"line one\nline two"_s, u"a $NAME$ b $PHONE$"_s, u"--help"_s, u""_s,
};

TEST(LaunchArguments, SplitsFirstThenReplacesInsideEachWord)
{
    const LaunchValues v{u"+49151"_s, u"Anna Berg"_s, u"hi there"_s};
    EXPECT_EQ(LaunchArguments(u"--from $PHONE$ \"--who=$NAME$\" x$TEXT$y"_s, v),
              (QStringList{u"--from"_s, u"+49151"_s, u"--who=Anna Berg"_s, u"xhi therey"_s}));
    EXPECT_EQ(LaunchArguments({}, v), QStringList{});
    for (const QString& text : kHostile) {
        const LaunchValues hostile{text, text, text};
        EXPECT_EQ(LaunchArguments(u"$TEXT$"_s, hostile), QStringList{text}) << text.toStdString();
        EXPECT_EQ(LaunchArguments(u"-m $TEXT$ -n $NAME$"_s, hostile),
                  (QStringList{u"-m"_s, text, u"-n"_s, text}))
            << text.toStdString();
    }
}

TEST(LaunchArguments, HostileTextsReachAStartedProgramAsOneArgumentEach)
{
    test::TempFolder dir;
    const QString script = dir.file(u"args.sh"_s);
    const QString out = dir.file(u"args.out"_s);
    // Writes each argument it gets, NUL-terminated.
    test::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("OUT", out.toLocal8Bit());
    for (const QString& text : kHostile) {
        QFile::remove(out);
        const QStringList words = LaunchArguments(u"$PHONE$ $TEXT$"_s, LaunchValues{u"+49151"_s, {}, text});
        qint64 pid = 0;
        ASSERT_TRUE(StartProgram(script, words, nullptr, &pid));
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(out) && test::readFile(out).count('\0') >= 2; }));
        const QByteArray expected = "+49151" + QByteArray(1, '\0') + text.toUtf8() + QByteArray(1, '\0');
        EXPECT_EQ(test::readFile(out), expected) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(u"/tmp/tellvane-pwned"_s));
}

// A text that begins with "-" is an option to the started program unless the rule ends the
// options first: "--" before the placeholder travels as a word of its own, and the text after it
// is an operand however it begins.
TEST(LaunchArguments, DoubleDashBeforeAPlaceholderEndsTheProgramsOptions)
{
    const LaunchValues v{u"-1"_s, u"--name"_s, u"--version"_s};
    EXPECT_EQ(LaunchArguments(u"-- $TEXT$"_s, v), (QStringList{u"--"_s, u"--version"_s}));
    EXPECT_EQ(LaunchArguments(u"-m \"$NAME$ says\" -- $PHONE$ $TEXT$"_s, v),
              (QStringList{u"-m"_s, u"--name says"_s, u"--"_s, u"-1"_s, u"--version"_s}));

    // touch takes "--version" as its option without the "--", and as the name of a file with it.
    test::TempFolder dir;
    const QString script = dir.file(u"touch-here.sh"_s);
    test::writeFile(script, "#!/bin/sh\ncd \"$HERE\" && touch \"$@\"; echo done > done\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HERE", dir.path().toLocal8Bit());
    for (const bool endOptions : {false, true}) {
        QFile::remove(dir.file(u"done"_s));
        const QStringList words = LaunchArguments(endOptions ? u"-- $TEXT$"_s : u"$TEXT$"_s, v);
        ASSERT_TRUE(StartProgram(script, words));
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(dir.file(u"done"_s)); }));
        EXPECT_EQ(QFile::exists(dir.file(u"--version"_s)), endOptions);
    }
}

} // namespace
} // namespace tv
