#include "ui/call/CallCommands.h"

#include "core/LogWriter.h"
#include "device/DeviceLink.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace tv {

CallCommandSink DeviceCallCommandSink()
{
    return [](CallCommand command, const QString& number) {
        QThreadPool::globalInstance()->start([command, number] {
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
            if (result != 0) Log().Write(name + u" failed: "_s + link.LastErrorText());
        });
    };
}

CallCommandSink& callCommandSink()
{
    static CallCommandSink sink = DeviceCallCommandSink();
    return sink;
}

} // namespace tv
