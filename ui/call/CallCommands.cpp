/*
 * Supplies the call windows' command sink. Each command is queued on the global thread pool and
 * sent through the device link; a nonzero result is logged, and the optional callback gets the
 * result on that worker thread. callCommandSink holds one replaceable sink, created on first use.
 */
#include "ui/call/CallCommands.h"

#include "core/LogWriter.h"
#include "device/DeviceLink.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace tv {

CallCommandSink DeviceCallCommandSink()
{
    return [](CallCommand command, const QString& number, CallCommandDone done) {
        // number is captured by value and done is moved in, so the task keeps its own copies after
        // the caller returns.
        QThreadPool::globalInstance()->start([command, number, done = std::move(done)] {
            DeviceLink& link = deviceLink();
            int result = 0;
            QString name;
            switch (command) {
            case CallCommand::Call:
                name = u"Call:"_s + number;
                result = link.Call(number);
                break;
            case CallCommand::Answer:
                name = u"Answer"_s;
                result = link.Answer();
                break;
            case CallCommand::HangUp:
                name = u"HangUp"_s;
                result = link.HangUp();
                break;
            }
            // The error text is fetched only on failure; a success reports an empty string.
            const QString error = result != 0 ? link.LastErrorText() : QString();
            if (result != 0) Log().Write(name + u" failed: "_s + error);
            if (done) done(result, error);
        });
    };
}

CallCommandSink& callCommandSink()
{
    static CallCommandSink sink = DeviceCallCommandSink();
    return sink;
}

} // namespace tv
