/*
 * Splits the arguments into option flags and a leftover command. Each known option sets its flag.
 * The data and resource folder options are skipped, together with their value, and every other
 * argument is joined with blanks into the command. UsageText and VersionText return fixed texts;
 * the version text is built from the TELLVANE_VERSION macro.
 */
#include "app/shell/CommandLine.h"

using namespace Qt::StringLiterals;

namespace tv {

CommandLine CommandLine::Parse(const QStringList& arguments)
{
    CommandLine c;
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == u"--headless"_s) {
            c.headless = true;
        } else if (a == u"--password-stdin"_s) {
            c.passwordFromStdin = true;
        } else if (a == u"--minimized"_s) {
            c.minimized = true;
        } else if (a == u"--help"_s || a == u"-h"_s) {
            c.help = true;
        } else if (a == u"--version"_s) {
            c.version = true;
        } else if (a == u"--data-dir"_s || a == u"--resource-dir"_s) {
            // The separate form takes the next argument as its value, and skipping it keeps a
            // folder out of the command. When the option comes last with no value, the increment
            // just ends the loop.
            ++i; // its value
        } else if (a.startsWith(u"--data-dir="_s) || a.startsWith(u"--resource-dir="_s)) {
        } else {
            rest << a;
        }
    }
    // Example: "/New" stays "/New"; "0123" and "0456" become "0123 0456". With no leftover
    // argument the command is empty, and Run then posts no jump command.
    c.command = rest.join(u' ');
    return c;
}

QString CommandLine::UsageText()
{
    return u"Usage: Tellvane [OPTIONS] [/New | NUMBERS]\n"
           u"\n"
           u"The desktop companion for your phone. A second start on the same data folder hands\n"
           u"its command (/New opens the send window, NUMBERS opens it for those recipients) to\n"
           u"the running program and ends.\n"
           u"\n"
           u"Options:\n"
           u"  --headless           run the engine without any window (no display needed)\n"
           u"  --minimized          start in the notification area, without showing the window\n"
           u"  --data-dir DIR       keep data, settings and logs in DIR (also TELLVANE_DATA_DIR)\n"
           u"  --resource-dir DIR   take templates, pictures and language files from DIR\n"
           u"  --automation METHOD  run one automation method (send-sms, make-call, query-status)\n"
           u"  -h, --help           show this help and end\n"
           u"  --version            show the version and end\n"
           u"\n"
           u"Exit status: 0 success, 1 failure (no display, a failed start).\n"_s;
}

QString CommandLine::VersionText()
{
    // The macro is a string literal placed next to the prefix, so the two are joined at compile
    // time.
    return u"Tellvane " TELLVANE_VERSION ""_s;
}

} // namespace tv
