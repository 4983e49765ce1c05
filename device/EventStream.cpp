#include "device/EventStream.h"

#include "core/LogWriter.h"
#include "core/RecordText.h"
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
        event.kind = PingEvent::Kind::Sms;
        IncomingSms& sms = event.sms;
        // Every field goes into a record: a NUL from the phone would cut it there.
        sms.number = RecordSafeText(FieldOf(reply, 2).trimmed());
        sms.name = RecordSafeText(FieldOf(reply, 3).trimmed());
        sms.body = RecordSafeText(FieldOf(reply, 4));
        sms.entryId = RecordSafeText(FieldOf(reply, 5));
        // The phone has let go of a message once it sent the event, even one whose fields are cut
        // off: it is kept with what came, as an ordinary message, and the fault is logged.
        if (reply.count(u'\t') < kSmsMinimumTabs) {
            Log().Write(u"Ping: incomplete message event: "_s + LogExcerpt(reply));
            sms.entryId = NewBracedGuid();
            return event;
        }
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
