#include "device/EventStream.h"

#include "core/LogWriter.h"
#include "device/ReplyText.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

const QString kSmsEvent = u"1"_s;
// "OK", the type, number, name and body: an SMS event needs at least the body field.
constexpr qsizetype kSmsMinimumTabs = 4;
const QString kCallTaken = u"XXX"_s;
const QString kPhoneMmsBody = u"New MMS"_s;

} // namespace

QString NewBracedGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

PingEvent EventStream::Parse(const QString& reply, const QString& newMmsText)
{
    PingEvent event;
    if (!IsSuccessReply(reply)) {
        event.kind = PingEvent::Kind::Failure;
        return event;
    }
    if (!reply.contains(u'\t')) return event;

    const QString kind = FieldOf(reply, 1);
    if (kind == kSmsEvent) {
        // A message whose fields are cut off would be stored empty: the phone has already let go
        // of it, so log what came and go on.
        if (reply.count(u'\t') < kSmsMinimumTabs) {
            Log().Write(u"Ping: incomplete message event: "_s + reply.left(200));
            return event;
        }
        event.kind = PingEvent::Kind::Sms;
        IncomingSms& sms = event.sms;
        sms.number = FieldOf(reply, 2).trimmed();
        sms.name = FieldOf(reply, 3).trimmed();
        sms.body = FieldOf(reply, 4);
        sms.entryId = FieldOf(reply, 5);
        if (sms.entryId.isEmpty()) {
            sms.entryId = NewBracedGuid();
            if (sms.body == kPhoneMmsBody) {
                sms.flags = 0x400;
                sms.body = newMmsText;
            } else {
                sms.flags = 0x100;
            }
        }
        return event;
    }

    event.kind = PingEvent::Kind::CallState;
    const QString call = FieldOf(reply, 2).trimmed();
    if (call == kCallTaken) {
        m_callState = 0;
        event.callEvent = callEvent::Ended;
    } else if (!call.isEmpty()) {
        if (m_callState != 1) {
            m_callState = 1;
            m_caller = call;
            event.callEvent = callEvent::Ringing;
        }
    } else if (m_callState == 1) {
        m_callState = 0;
        event.callEvent = callEvent::Missed;
    } else {
        event.callEvent = callEvent::Idle;
    }
    return event;
}

} // namespace tv
