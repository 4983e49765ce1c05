/*
 * Applies the auto-reply settings to incoming SMS and missed calls, and switches the shared active
 * flag. Each reply passes, in order, the active flag, the option bit for its kind, the
 * contacts-only filter and the answer guard, then goes out through the rule actions. ConnectedTick
 * drives automatic activation from the idle time.
 */
#include "rules/AutoReply.h"

#include "contacts/ContactStore.h"
#include "contacts/Recipients.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Settings.h"
#include "platform/IdleMonitor.h"
#include "rules/AnswerGuard.h"
#include "rules/RuleEngine.h"

using namespace Qt::StringLiterals;

namespace tv {

bool AutoReply::Active() const
{
    return linkState().autoReplyActive;
}

void AutoReply::SetActive(bool active)
{
    // exchange returns the old value, so setting the current state again neither logs nor calls
    // onChanged.
    if (linkState().autoReplyActive.exchange(active) == active) return;
    Log().Write(active ? u"Auto reply on"_s : u"Auto reply off"_s);
    if (onChanged) onChanged(active);
}

void AutoReply::reply(int option, const QString& text, const QString& number, const QString& name,
                      std::int32_t reference, int kind)
{
    if (!Active()) return;
    const Settings s = currentSettings();
    const int options = autoreply::Options(s.AutoReplyFlags);
    if (!(options & option)) return;
    if ((options & autoreply::OnlyContacts) && !contactList().FindByNumber(number)) return;
    // The guard comes last so that a message filtered out earlier does not use up the sender's ten
    // minutes.
    if (!answerGuard().Allow(AnswerKind(kind), number)) return;
    const QString trimmed = name.trimmed();
    // A blank or whitespace-only name leaves the bare number as the recipient.
    const QString recipient = trimmed.isEmpty() ? number : FormatRecipientEntry(number, trimmed);
    ruleActions().send(recipient, text, reference);
}

void AutoReply::ReplyToSms(const QString& number, const QString& name, std::int32_t messageId)
{
    reply(autoreply::AnswerSms, currentSettings().AutoReplySMS, number, name, messageId,
          int(AnswerKind::AutoReplySms));
}

void AutoReply::ReplyToMissedCall(const QString& number, const QString& name)
{
    reply(autoreply::AnswerCalls, currentSettings().AutoReplyPhone, number, name, -1,
          int(AnswerKind::AutoReplyCall));
}

void AutoReply::ConnectedTick()
{
    const int flags = currentSettings().AutoReplyFlags;
    if (!(autoreply::Options(flags) & autoreply::AutoActivate)) return;
    const auto idle = idleMonitor().IdleTime();
    if (!idle) {
        if (!m_toldNoIdleTime)
            Log().Write(
                u"Auto reply: this desktop tells no idle time, the automatic activation cannot work"_s);
        m_toldNoIdleTime = true;
        return;
    }
    // A stored minute count of 0 still gives one minute. Flags 0x000F0004 give AutoActivate with a
    // 15-minute threshold.
    const std::chrono::milliseconds threshold = std::chrono::minutes(std::max(1, autoreply::Minutes(flags)));
    // Any input after activation brings the idle time below the threshold and switches the reply
    // off. An idle time exactly at the threshold changes nothing.
    if (!Active() && *idle > threshold)
        SetActive(true);
    else if (Active() && *idle < threshold)
        SetActive(false);
}

void AutoReply::OptionsAccepted()
{
    // With AutoActivate set, nothing happens here and the tick decides.
    if (!(autoreply::Options(currentSettings().AutoReplyFlags) & autoreply::AutoActivate)) SetActive(true);
}

AutoReply& autoReply()
{
    static AutoReply reply;
    return reply;
}

void ReplyToMissedCall(const QString& number)
{
    Contact contact;
    const QString name = contactList().FindByNumber(number, &contact) ? contact.name : QString();
    autoReply().ReplyToMissedCall(number, name);
}

void HandleNewSms(const QString& number, const QString& name, const QString& text, std::int32_t localId)
{
    autoReply().ReplyToSms(number, name, localId);
    ruleEngine().RunRules(RuleMessage{number, name, text, localId}, RuleMode::NewSms);
}

} // namespace tv
