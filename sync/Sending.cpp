#include "sync/Sending.h"

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "contacts/ContactStore.h"
#include "contacts/Recipients.h"
#include "device/DeviceLink.h"
#include "store/Store.h"
#include "sync/Sync.h"

#include <QHash>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Messages the phone refused, by LocalId: how often, and when the next attempt is due.
struct Refusal {
    int attempts = 0;
    std::chrono::steady_clock::time_point due;
};
std::mutex g_refusedLock;
QHash<std::int32_t, Refusal> g_refused;
std::chrono::milliseconds g_firstDelay = kRefusedRetryDelay;

bool isDue(std::int32_t localId, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(g_refusedLock);
    const auto it = g_refused.constFind(localId);
    return it == g_refused.cend() || it->due <= now;
}

// Counts a refusal and returns the attempts made so far.
int noteRefusal(std::int32_t localId)
{
    std::lock_guard lock(g_refusedLock);
    Refusal& r = g_refused[localId];
    ++r.attempts;
    r.due = std::chrono::steady_clock::now() + g_firstDelay * (1 << (2 * (r.attempts - 1)));
    return r.attempts;
}

void forgetRefusal(std::int32_t localId)
{
    std::lock_guard lock(g_refusedLock);
    g_refused.remove(localId);
}

void addAdministratorNotice(const QString& text)
{
    MessageRecord notice;
    notice.Name = u"Administrator"_s;
    notice.Text = text;
    notice.FolderId = folder::Inbox;
    store().inbox.Add(notice, flags::Admin);
    notices().Send(UM_LIST_CHANGED, folder::Inbox, 0);
}

// The last attempt was refused too: the message leaves the queue for Drafts, where "Send again"
// can take it up; both lists are written at once, so that an automation client sees a draft.
void moveToDrafts(const MessageRecord& message, const QString& reason)
{
    Store& local = store();
    if (!local.outbox.DeleteById(message.LocalId)) return;
    MessageRecord draft = message;
    draft.FolderId = folder::Drafts;
    local.drafts.Add(draft);
    if (!local.drafts.Save()) Log().Write(u"Failed to save folder.  "_s + local.drafts.LastError());
    if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
    forgetRefusal(message.LocalId);
    Log().Write(u"SendSMS refused "_s + QString::number(kRefusedAttempts) + u" times, moved to Drafts"_s);
    addAdministratorNotice(u"The phone refused the message to "_s + message.Number + u' ' +
                           QString::number(kRefusedAttempts) +
                           u" times; it was moved to Drafts and not sent.<br>"_s + reason);
    notices().Send(UM_LIST_CHANGED, folder::Drafts, message.LocalId);
    notices().Send(UM_RECORD_CHANGED, folder::Outbox, message.LocalId);
}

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

void SetRefusedRetryDelay(std::chrono::milliseconds first)
{
    std::lock_guard lock(g_refusedLock);
    g_firstDelay = first;
    for (Refusal& r : g_refused)
        r.due = std::chrono::steady_clock::now() + first * (1 << (2 * (r.attempts - 1)));
}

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
    const auto now = std::chrono::steady_clock::now();
    const auto next = std::find_if(queued.cbegin(), queued.cend(),
                                   [now](const MessageRecord& m) { return isDue(m.LocalId, now); });
    if (next == queued.cend()) return SendOutcome::Empty;
    const MessageRecord message = *next;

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
        const int attempts = noteRefusal(message.LocalId);
        if (attempts >= kRefusedAttempts) {
            moveToDrafts(message, reason);
            return SendOutcome::Refused;
        }
        if (local.outbox.DeleteById(message.LocalId, true)) {
            local.outbox.Append(message);
            if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
        }
        if (attempts == 1) addAdministratorNotice(reason);
        notices().Send(UM_RECORD_CHANGED, folder::Outbox, message.LocalId);
        return SendOutcome::Refused;
    }

    MessageRecord sentCopy = message;
    sentCopy.EntryId = entryId;
    sentCopy.FolderId = folder::Sent;
    OleDate when;
    if (link.SentDateValid()) when = OleDate::FromDateTime(link.SentDate().ToDateTime());
    local.sent.Add(sentCopy, 1, when);
    synchroniser().NoteCreatedAtPhone(sentCopy.EntryId, folder::Sent);

    putRecipientsInFront(message.RecipientText);
    notices().Send(UM_RECENT_CHANGED);

    notices().Send(UM_LIST_CHANGED, folder::Sent, 0);
    notices().Send(UM_RECORD_CHANGED, folder::Outbox, message.LocalId);
    local.outbox.DeleteById(message.LocalId);
    // The phone has the message now: a crash must neither send it a second time nor lose the
    // identifier an automation client was given. Sent Items is written first; a crash before the
    // outbox is written leaves the message in both, and loading drops the queued copy.
    if (!local.sent.Save()) Log().Write(u"Failed to save folder.  "_s + local.sent.LastError());
    if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
    forgetRefusal(message.LocalId);

    if (sentMessageHook()) sentMessageHook()(sentCopy);
    if (message.ReplyToId != -1) markRepliedAnywhere(message.ReplyToId);
    return SendOutcome::Sent;
}

} // namespace tv
