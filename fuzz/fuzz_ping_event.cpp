// Fuzz target: the event stream, over a run of ping replies (UTF-16LE, one reply per line feed).
// Besides not crashing, it checks what reaches the inbox: an incoming message, however cut or
// damaged its event, has a non-empty identifier, and no text of it holds what a record cannot.

#include "core/RecordText.h"
#include "device/EventStream.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    tv::EventStream stream;
    for (const QString& reply : text.split(u'\n')) {
        const tv::PingEvent event = stream.Parse(reply, QStringLiteral("New MMS"));
        if (event.kind == tv::PingEvent::Kind::Failure && event.Result() != -2) std::abort();
        if (event.kind != tv::PingEvent::Kind::Sms) continue;
        const tv::IncomingSms& sms = event.sms;
        if (sms.entryId.isEmpty()) std::abort();
        for (const QString* field : {&sms.number, &sms.name, &sms.body, &sms.entryId})
            if (!tv::IsRecordSafeText(*field)) std::abort();
        if (stream.CallState() < -1 || stream.CallState() > 1) std::abort();
    }
    return 0;
}
