#include "platform/ErrnoText.h"

#include <string.h>

using namespace Qt::StringLiterals;

namespace tv {

QString ErrnoText(int code)
{
    const QString suffix = u"(errno=%1)"_s.arg(code);
    char buffer[512];
    // The GNU form: returns either the buffer or a static text, never fails.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    const QString text = message ? QString::fromLocal8Bit(message) : QString();
    if (text.isEmpty() || text.startsWith(u"Unknown error"_s) || text.size() + 1 + suffix.size() > 499)
        return suffix;
    return text + u' ' + suffix;
}

} // namespace tv
