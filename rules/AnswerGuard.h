#pragma once
// The bound on automatic answers: at most one answer of a kind (rule reply, rule forward, auto
// reply to an SMS, auto reply to a call) to one sender within `interval`. A rule that forwards to
// a number whose answers trigger it again, or two computers answering each other's automatic
// replies, send at most one SMS per sender and kind every ten minutes instead of looping.
//
// Threads: any; the map is guarded by a mutex.

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>

namespace tv {

enum class AnswerKind { RuleReply, RuleForward, AutoReplySms, AutoReplyCall };

class AnswerGuard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kInterval{10};

    explicit AnswerGuard(Clock clock = {});

    // True when an answer of `kind` to `number` may go now; it is then counted.
    bool Allow(AnswerKind kind, const QString& number);
    void Clear();

private:
    Clock m_clock;
    std::mutex m_mutex;
    QHash<QString, std::chrono::steady_clock::time_point> m_last;
};

AnswerGuard& answerGuard();

} // namespace tv
