#include "app/shell/CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::CommandLine;

TEST(CommandLine, OwnOptionsAreTakenAndTheRestIsTheCommand)
{
    struct Case {
        QStringList args;
        bool headless;
        bool automation;
        QString command;
    } cases[] = {
        {{}, false, false, {}},
        {{u"--headless"_s, u"--data-dir"_s, u"/tmp/a b"_s, u"0151234"_s}, true, false, u"0151234"_s},
        {{u"--data-dir=/x"_s, u"/New"_s}, false, false, u"/New"_s},
        {{u"--resource-dir"_s, u"/r"_s, u"\"Zoë <0170>\""_s, u"0171"_s}, false, false, u"\"Zoë <0170>\" 0171"_s},
        {{u"-Embedding"_s}, false, true, {}},
        {{u"/automation"_s}, false, true, {}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = CommandLine::Parse(c.args);
        EXPECT_EQ(parsed.headless, c.headless) << c.args.join(u' ').toStdString();
        EXPECT_EQ(parsed.automation, c.automation) << c.args.join(u' ').toStdString();
        EXPECT_EQ(parsed.command, c.command) << c.args.join(u' ').toStdString();
    }
}
