#pragma once
// The text shown and logged for a failed system call.

#include <QString>

namespace tv {

// The system's message for an errno value followed by " (errno=%i)", e.g.
// "No such file or directory (errno=2)". When the system has no text for the code, or the whole would
// not fit into 499 characters, only "(errno=%i)". Safe to call from any thread.
QString ErrnoText(int code);

} // namespace tv
