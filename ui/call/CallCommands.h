#pragma once
// The device commands of the call windows: "Call" with a number, "Answer" and "HangUp". They run on
// a worker of the thread pool, so that a slow or lost phone never stops the window; a failure is
// written to the program log. Tests replace the sink to see what the windows asked for.

#include <QString>
#include <functional>

namespace tv {

enum class CallCommand { Call, Answer, HangUp };

// Hands the command to the phone; `number` is used by Call only.
using CallCommandSink = std::function<void(CallCommand, const QString& number)>;
CallCommandSink& callCommandSink();
// The sink that sends through the device link, off the calling thread.
CallCommandSink DeviceCallCommandSink();

} // namespace tv
