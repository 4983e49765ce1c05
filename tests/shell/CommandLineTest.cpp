/*
 * Tests that CommandLine::Parse takes the program's own options and leaves the rest as the
 * command. Flags such as headless, minimized, version and help are set. An option with a value,
 * like data-dir or resource-dir, takes either the next argument or its =value. The arguments left
 * over are joined with single spaces.
 */
#include "app/shell/CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::CommandLine;

TEST(CommandLine, OwnOptionsAreTakenAndTheRestIsTheCommand)
{
    // Each case lists the arguments, the expected headless flag and the expected command; with no
    // arguments both are off and empty.
    struct Case {
        QStringList args;
        bool headless;
        QString command;
    } cases[] = {
        {{}, false, {}},
        {{u"--headless"_s, u"--data-dir"_s, u"/tmp/a b"_s, u"0151234"_s}, true, u"0151234"_s},
        {{u"--data-dir=/x"_s, u"/New"_s}, false, u"/New"_s},
        {{u"--resource-dir"_s, u"/r"_s, u"\"Zoë <0170>\""_s, u"0171"_s}, false, u"\"Zoë <0170>\" 0171"_s},
    };
    // The joined arguments are printed on failure, so the case that failed can be seen.
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::Parse(c.args);
        EXPECT_EQ(parsed.headless, c.headless) << c.args.join(u' ').toStdString();
        EXPECT_EQ(parsed.command, c.command) << c.args.join(u' ').toStdString();
    }
}

TEST(CommandLine, HelpVersionAndMinimizedAreOptionsNotTheCommand)
{
    const CommandLine c = CommandLine::Parse({u"--minimized"_s, u"--version"_s, u"-h"_s, u"/New"_s});
    EXPECT_TRUE(c.minimized);
    EXPECT_TRUE(c.version);
    EXPECT_TRUE(c.help);
    EXPECT_EQ(c.command, u"/New"_s);
    EXPECT_FALSE(CommandLine::Parse({u"0151234"_s}).minimized);
    EXPECT_TRUE(CommandLine::UsageText().contains(u"--headless"_s));
}
