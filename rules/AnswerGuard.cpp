/*
 * Limits automatic answers per kind and sender, using a clock that tests can replace. Auto replies
 * keep one last-sent time per key, and a held reply leaves that time alone. Rule answers keep the
 * last ten arrival times and a held flag per key.
 */
#include "rules/AnswerGuard.h"

#include "core/NumberMatch.h"

namespace tv {

AnswerGuard::AnswerGuard(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) m_clock = [] { return std::chrono::steady_clock::now(); };
}

AnswerVerdict AnswerGuard::Check(AnswerKind kind, const QString& number)
{
    // Written differently ("+49 151 …", "+49151…"), the same sender is still one sender.
    const QString normalised = NormaliseNumber(number);
    // The kind's number prefixes the key, so an SMS reply and a call reply to one sender are
    // limited separately. An empty normalisation falls back to the raw number.
    const QString key = QString::number(int(kind)) + u':' + (normalised.isEmpty() ? number : normalised);
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    if (kind == AnswerKind::AutoReplySms || kind == AnswerKind::AutoReplyCall) {
        const auto it = m_last.constFind(key);
        if (it != m_last.constEnd() && now - it.value() < kInterval) return AnswerVerdict::HeldAgain;
        m_last.insert(key, now);
        return AnswerVerdict::Allowed;
    }
    Burst& burst = m_bursts[key];
    // The guard trips when ten arrivals already lie within the window, so the eleventh SMS in a
    // minute is the first one held.
    const bool tripped = int(burst.arrivals.size()) >= kBurstLimit && now - burst.arrivals.front() < kBurstWindow;
    burst.arrivals.push_back(now);
    while (int(burst.arrivals.size()) > kBurstLimit)
        burst.arrivals.pop_front();
    if (!tripped) {
        burst.held = false;
        return AnswerVerdict::Allowed;
    }
    const bool first = !burst.held;
    burst.held = true;
    return first ? AnswerVerdict::Held : AnswerVerdict::HeldAgain;
}

void AnswerGuard::Clear()
{
    std::lock_guard lock(m_mutex);
    m_last.clear();
    m_bursts.clear();
}

AnswerGuard& answerGuard()
{
    static AnswerGuard guard;
    return guard;
}

} // namespace tv
