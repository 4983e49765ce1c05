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
        } else if (a == u"--data-dir"_s || a == u"--resource-dir"_s) {
            ++i; // its value
        } else if (a.startsWith(u"--data-dir="_s) || a.startsWith(u"--resource-dir="_s)) {
        } else {
            rest << a;
        }
    }
    c.command = rest.join(u' ');
    return c;
}

} // namespace tv
