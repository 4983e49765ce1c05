/*
 * Passes an error code to the platform's ErrnoText and returns its wording.
 */
#include "device/SystemError.h"

#include "platform/ErrnoText.h"

namespace tv {

QString SystemErrorText(int code)
{
    return ErrnoText(code);
}

} // namespace tv
