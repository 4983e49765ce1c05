#include "device/SystemError.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace tv {

QString SystemErrorText(int code)
{
    char buffer[512] = {};
    // The GNU form returns a pointer that may or may not be `buffer`.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    const QString suffix = QString::asprintf("(errno=%i)", code);
    QString message = text ? QString::fromLocal8Bit(text) : QString();
    if (message.isEmpty() || message.startsWith(u"Unknown error"_s) || message.size() + suffix.size() > 499)
        return suffix;
    return message + suffix;
}

} // namespace tv
