#include "sync/Sending.h"

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "contacts/ContactStore.h"
#include "contacts/Recipients.h"
#include "device/DeviceLink.h"
#include "store/Store.h"

#include <QSet>
#include <mutex>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Messages refused once already: their notice is not repeated at every retry.
std::mutex g_refusedLock;
QSet<std::int32_t> g_refused;

void markRepliedAnywhere(std::int32_t localId)
{
    Store& local = store();
    for (MessageList* list :
         {&local.inbox, &local.sent, &local.outbox, &local.wastebasket, &local.drafts, &local.user}) {
        if (list->MarkReplied(localId)) {
            notices().Send(UM_LIST_CHANGED, 0, localId);
            return;
        }
    }
}

void putRecipientsInFront(const QString& recipientText)
{
    for (const QString& entry : recipientText.split(u'\r', Qt::SkipEmptyParts)) {
        const RecipientParts parts = SplitRecipientEntry(entry);
        if (!parts.number.isEmpty()) recentNumbers().PutAtFront(parts.name, parts.number);
    }
}

} // namespace

std::function<void(const MessageRecord&)>& sentMessageHook()
{
    static std::function<void(const MessageRecord&)> hook;
    return hook;
}

bool SendNext()
{
    return SendNextOutcome() != SendOutcome::Empty;
}

SendOutcome SendNextOutcome()
{
    Store& local = store();
    // A copy of the list rather than its cursor: the window may be walking the outbox meanwhile.
    const std::vector<MessageRecord> queued = local.outbox.Records();
    if (queued.empty()) return SendOutcome::Empty;
    const MessageRecord message = queued.front();

    DeviceLink& link = deviceLink();
    QString entryId;
    const int r =
        link.SendSMS(message.RecipientText, message.Text, message.DeliveryReport ? u"1"_s : u"0"_s, entryId);
    if (r < 0) return SendOutcome::Failed;

    if (r == 1) {
        // The phone refused the message. It is not sent, so it must not show as sent: it stays in
        // the outbox, behind the others so that one refused message cannot hold up the queue,
        // and the user learns once why it waits.
        const QString reason = link.LastErrorText();
        Log().Write(reason);
        if (local.outbox.DeleteById(message.LocalId, true)) {
            local.outbox.Append(message);
            if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
        }
        bool first = false;
        {
            std::lock_guard lock(g_refusedLock);
            first = !g_refused.contains(message.LocalId);
            g_refused.insert(message.LocalId);
        }
        if (first) {
            MessageRecord notice;
            notice.Name = u"Administrator"_s;
            notice.Text = reason;
            notice.FolderId = folder::Inbox;
            local.inbox.Add(notice, 0x100);
            notices().Send(UM_LIST_CHANGED, folder::Inbox, 0);
        }
        notices().Send(UM_RECORD_CHANGED, folder::Outbox, message.LocalId);
        return SendOutcome::Refused;
    }

    MessageRecord sentCopy = message;
    sentCopy.EntryId = entryId;
    sentCopy.FolderId = folder::Sent;
    OleDate when;
    if (link.SentDateValid()) when = OleDate::FromDateTime(link.SentDate().ToDateTime());
    local.sent.Add(sentCopy, 1, when);

    putRecipientsInFront(message.RecipientText);
    notices().Send(UM_RECENT_CHANGED);

    notices().Send(UM_LIST_CHANGED, folder::Sent, 0);
    notices().Send(UM_RECORD_CHANGED, folder::Outbox, message.LocalId);
    local.outbox.DeleteById(message.LocalId);
    // The phone has the message now: a crash must not send it a second time. The sent copy comes
    // back from the phone at the next synchronisation if it is lost.
    if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
    {
        std::lock_guard lock(g_refusedLock);
        g_refused.remove(message.LocalId);
    }

    if (sentMessageHook()) sentMessageHook()(sentCopy);
    if (message.ReplyToId != -1) markRepliedAnywhere(message.ReplyToId);
    return SendOutcome::Sent;
}

} // namespace tv
