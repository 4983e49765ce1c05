#include "sync/Sending.h"

#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "contacts/ContactStore.h"
#include "contacts/Recipients.h"
#include "device/DeviceLink.h"
#include "device/SystemError.h"
#include "store/Store.h"
#include "sync/Sync.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <mutex>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Messages the phone refused or the link failed on, by LocalId: how often, and when the next
// attempt is due.
struct Retry {
    int refusals = 0;
    int failures = 0;
    std::chrono::steady_clock::time_point due;
};
std::mutex g_retryLock;
QHash<std::int32_t, Retry> g_retries;
std::chrono::milliseconds g_firstRefusedDelay = kRefusedRetryDelay;
std::chrono::milliseconds g_firstFailedDelay = kFailedRetryDelay;

std::chrono::steady_clock::time_point dueAfter(const Retry& r)
{
    // The longer of the two waits: a message refused once and then failing keeps its refusal's pace.
    const auto refused = r.refusals > 0 ? g_firstRefusedDelay * (1 << (2 * (r.refusals - 1)))
                                        : std::chrono::milliseconds(0);
    const auto failed = r.failures > 0 ? g_firstFailedDelay * (1 << (2 * (r.failures - 1)))
                                       : std::chrono::milliseconds(0);
    return std::chrono::steady_clock::now() + std::max(refused, failed);
}

bool isDue(std::int32_t localId, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(g_retryLock);
    const auto it = g_retries.constFind(localId);
    return it == g_retries.cend() || it->due <= now;
}

// Counts a refusal and returns the refusals so far.
int noteRefusal(std::int32_t localId)
{
    std::lock_guard lock(g_retryLock);
    Retry& r = g_retries[localId];
    ++r.refusals;
    r.due = dueAfter(r);
    return r.refusals;
}

// Counts a failed exchange and returns the failures so far.
int noteFailure(std::int32_t localId)
{
    std::lock_guard lock(g_retryLock);
    Retry& r = g_retries[localId];
    ++r.failures;
    r.due = dueAfter(r);
    return r.failures;
}

void forgetRetries(std::int32_t localId)
{
    std::lock_guard lock(g_retryLock);
    g_retries.remove(localId);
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

// A number as a notice or the log names it: a hostile one can be megabytes long.
QString shownNumber(const QString& number)
{
    return LogExcerpt(number, kMaxRecipientNumberLength);
}

// The message cannot or could not be sent: it leaves the queue for Drafts, where "Send again" can
// take it up, and the user learns why from `notice` (message bodies are plain text: a line break
// is "\n"). Both lists are written at once, so that an automation client sees a draft.
void moveToDrafts(const MessageRecord& message, const QString& notice)
{
    Store& local = store();
    if (!local.outbox.DeleteById(message.LocalId)) return;
    MessageRecord draft = message;
    draft.FolderId = folder::Drafts;
    local.drafts.Add(draft);
    if (!local.drafts.Save()) Log().Write(u"Failed to save folder.  "_s + local.drafts.LastError());
    if (!local.outbox.Save()) Log().Write(u"Failed to save folder.  "_s + local.outbox.LastError());
    forgetRetries(message.LocalId);
    Log().Write(u"SendSMS: moved to Drafts: "_s + LogExcerpt(notice));
    addAdministratorNotice(notice);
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
    std::lock_guard lock(g_retryLock);
    g_firstRefusedDelay = first;
    for (Retry& r : g_retries)
        r.due = dueAfter(r);
}

void SetFailedRetryDelay(std::chrono::milliseconds first)
{
    std::lock_guard lock(g_retryLock);
    g_firstFailedDelay = first;
    for (Retry& r : g_retries)
        r.due = dueAfter(r);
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

    // What the doors refuse today may have been queued before they did, or written into a queue
    // file by hand: no attempt can send it, and offering it would cut the link each time.
    if (!SmsTextFits(message.Text) || !RecipientNumberFits(message.Number)) {
        const QString what = SmsTextFits(message.Text)
                                 ? u"its number is longer than %1 characters"_s.arg(kMaxRecipientNumberLength)
                                 : u"its text is longer than %1 characters, the most one SMS can carry"_s.arg(
                                       kMaxSmsTextLength);
        moveToDrafts(message, u"The message to %1 cannot be sent: %2. It was moved to Drafts."_s.arg(
                                  shownNumber(message.Number), what));
        return SendOutcome::Unsendable;
    }

    DeviceLink& link = deviceLink();
    QString entryId;
    const int r =
        link.SendSMS(message.RecipientText, message.Text, message.DeliveryReport ? u"1"_s : u"0"_s, entryId);
    if (r < 0) {
        // A shutdown that interrupts the exchange says nothing about the message.
        if (link.LastErrorCode() == ECANCELED) return SendOutcome::Failed;
        const QString reason = SystemErrorText(link.LastErrorCode());
        const int failures = noteFailure(message.LocalId);
        if (failures >= kFailedAttempts) {
            moveToDrafts(message, u"Sending the message to %1 failed %2 times; it was moved to Drafts and "
                                  u"not sent.\n%3"_s.arg(shownNumber(message.Number), QString::number(kFailedAttempts),
                                                            reason));
            return SendOutcome::Unsendable;
        }
        // It waits for its delay while the messages behind it go.
        return SendOutcome::Failed;
    }

    if (r == 1) {
        // The phone refused the message. It is not sent, so it must not show as sent: it stays in
        // the outbox, behind the others so that one refused message cannot hold up the queue,
        // and the user learns once why it waits.
        const QString reason = link.LastErrorText();
        Log().Write(LogExcerpt(reason));
        const int attempts = noteRefusal(message.LocalId);
        if (attempts >= kRefusedAttempts) {
            moveToDrafts(message, u"The phone refused the message to %1 %2 times; it was moved to Drafts and "
                                  u"not sent.\n%3"_s.arg(shownNumber(message.Number), QString::number(kRefusedAttempts),
                                                            reason));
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
    forgetRetries(message.LocalId);

    if (sentMessageHook()) sentMessageHook()(sentCopy);
    if (message.ReplyToId != -1) markRepliedAnywhere(message.ReplyToId);
    return SendOutcome::Sent;
}

} // namespace tv
