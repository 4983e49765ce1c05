#pragma once
// The device commands of the call windows: "Call" with a number, "Answer" and "HangUp". They run on
// a worker of the thread pool, so that a slow or lost phone never stops the window; a failure is
// written to the program log, and the result goes to the caller's `done` (on the worker: the call
// tracker takes it to its own thread). Tests replace the sink to see what the windows asked for.

#include <QString>
#include <functional>

namespace tv {

enum class CallCommand { Call, Answer, HangUp };

// The command's result as DeviceLink gives it (0 done, above 0 refused by the phone with
// `errorText`, below 0 the link failed).
using CallCommandDone = std::function<void(int result, const QString& errorText)>;
// Hands the command to the phone; `number` is used by Call only; `done` may be empty.
using CallCommandSink = std::function<void(CallCommand, const QString& number, CallCommandDone done)>;
CallCommandSink& callCommandSink();
// The sink that sends through the device link, off the calling thread.
CallCommandSink DeviceCallCommandSink();

} // namespace tv
