#pragma once
// The bound on automatic answers.
//
// The automatic reply (to an SMS, to a call) answers a sender at most once every ten minutes: two
// computers answering each other's automatic replies send one SMS per sender and kind every ten
// minutes instead of looping.
//
// A rule's forward and reply go out for every matching SMS; only a burst trips the guard: more
// than ten SMS from one sender within a minute (a rule forwarding to a number whose answers
// trigger it again). Every SMS of the burst counts, held back or not, so a loop stays held until
// the sender has been quiet for a while; the first one held back is `Held`, the rest `HeldAgain`,
// so that the user is told once per burst.
//
// Threads: any; the maps are guarded by a mutex.

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace tv {

enum class AnswerKind { RuleReply, RuleForward, AutoReplySms, AutoReplyCall };
enum class AnswerVerdict { Allowed, Held, HeldAgain };

class AnswerGuard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The automatic reply: one answer per sender and kind within this time.
    static constexpr std::chrono::minutes kInterval{10};
    // A rule's forward or reply: held back when this many came from one sender within kBurstWindow.
    static constexpr int kBurstLimit = 10;
    static constexpr std::chrono::minutes kBurstWindow{1};

    explicit AnswerGuard(Clock clock = {});

    // May an answer of `kind` to `number` go now? It is counted either way.
    AnswerVerdict Check(AnswerKind kind, const QString& number);
    bool Allow(AnswerKind kind, const QString& number) { return Check(kind, number) == AnswerVerdict::Allowed; }
    void Clear();

private:
    struct Burst {
        std::deque<std::chrono::steady_clock::time_point> arrivals; // the last kBurstLimit
        bool held = false;
    };

    Clock m_clock;
    std::mutex m_mutex;
    QHash<QString, std::chrono::steady_clock::time_point> m_last;
    QHash<QString, Burst> m_bursts;
};

AnswerGuard& answerGuard();

} // namespace tv
