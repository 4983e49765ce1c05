#pragma once
// The system's message text for an error code, for log lines and messages.

#include <QString>

namespace tv {

// The system's text for `code` (an errno value here) followed by " (errno=%i)"; only
// "(errno=%i)" when the system has no text or both would not fit into 499 characters.
QString SystemErrorText(int code);

} // namespace tv
