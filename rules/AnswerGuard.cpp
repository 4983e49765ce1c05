#include "rules/AnswerGuard.h"

#include "core/NumberMatch.h"

namespace tv {

AnswerGuard::AnswerGuard(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) m_clock = [] { return std::chrono::steady_clock::now(); };
}

bool AnswerGuard::Allow(AnswerKind kind, const QString& number)
{
    // Written differently ("+49 151 …", "+49151…"), the same sender is still one sender.
    const QString normalised = NormaliseNumber(number);
    const QString key = QString::number(int(kind)) + u':' + (normalised.isEmpty() ? number : normalised);
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    const auto it = m_last.constFind(key);
    if (it != m_last.constEnd() && now - it.value() < kInterval) return false;
    m_last.insert(key, now);
    return true;
}

void AnswerGuard::Clear()
{
    std::lock_guard lock(m_mutex);
    m_last.clear();
}

AnswerGuard& answerGuard()
{
    static AnswerGuard guard;
    return guard;
}

} // namespace tv
