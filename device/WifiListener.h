#pragma once
// The Wi-Fi listener: waits for the phone's announcement, answers a phone whose code matches with the
// acceptance and makes that phone the device link's host; the connection thread then connects to it.
//
// Announcement (phone to PC, one UDP datagram to port `wifiport`):
//   "TVL" + connection code, UTF-16LE, no byte-order mark, with or without a terminating zero unit.
//   At most 20 bytes are read; a longer datagram is a receive error and is ignored, so a code has at
//   most 7 characters. The code is compared exactly (case and spaces count) with `WifiCode`, read anew
//   for every datagram.
// Acceptance (PC to phone, TCP to the announcement's sender, port `wifiport`):
//   the 7 ASCII bytes "TVL 1 1", no terminator, then the PC closes the connection. A phone whose
//   code matches becomes the host even when the acceptance cannot be delivered.
//
// The announcement is not authenticated beyond its short code, so in addition the listener takes
// announcements only from loopback, private and link-local IPv4 senders, accepts at most one phone a
// second, and only ever hands the link the sender of the datagram it accepted. Code guessing is
// slowed down (`GuessLimiter`): a sender with 5 wrong codes in a minute is ignored for 10 minutes;
// 30 wrong codes in a minute from anyone make the listener ignore every announcement for a minute,
// and the user is told once (status::CodeGuessing). Refusals reach the log as one line a minute at
// most: the first refusal after a quiet minute with its sender and reason, the rest counted in a
// summary once the minute is over; never a line per datagram.
//
// Threads: one listener thread per object; Start and Stop belong to the user-interface thread. Stop
// wakes the thread from its wait, joins it and closes its socket, so that the port is free again at
// once. Status texts are posted, never sent: Stop never waits for a thread that waits for the window.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>

struct sockaddr_in;

namespace tv {

class DeviceLink;

// Counts wrong connection codes per sender and in all. Pure bookkeeping over the times it is given,
// so that the minute and the 10 minutes can be tested without waiting. Memory stays bounded: a
// sender is forgotten once its minute and its block have passed, and while the whole listener
// pauses no wrong code is counted, so at most 30 senders a minute are added.
class GuessLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSenderLimit = 5;
    static constexpr int kOverallLimit = 30;
    static constexpr std::chrono::minutes kWindow{1};
    static constexpr std::chrono::minutes kSenderBlock{10};
    static constexpr std::chrono::minutes kPause{1};
    // A new warning needs this long without a wrong code after the last one: one attack, one warning.
    static constexpr std::chrono::minutes kQuietBeforeNewWarning{10};

    enum class Verdict { Check, SenderBlocked, Paused };
    // Whether an announcement from `sender` is checked at all.
    Verdict Admit(std::uint32_t sender, Clock::time_point now);

    struct Outcome {
        bool senderBlocked = false; // this code made its sender blocked
        bool paused = false;        // this code started the pause of the whole listener
        bool warn = false;          // ... and the user has not been told of this attack yet
    };
    Outcome WrongCode(std::uint32_t sender, Clock::time_point now);

    bool SenderBlocked(std::uint32_t sender, Clock::time_point now) const;
    bool Paused(Clock::time_point now) const { return now < m_pauseEnd; }
    // Senders remembered (tests: the bound).
    int Remembered() const { return int(m_senders.size()); }

private:
    struct Sender {
        std::deque<Clock::time_point> wrong; // within the last minute, at most kSenderLimit
        Clock::time_point blockedUntil{};
    };
    void forgetOld(Clock::time_point now);

    QHash<std::uint32_t, Sender> m_senders;
    std::deque<Clock::time_point> m_wrong; // every sender's, within the last minute
    Clock::time_point m_pauseEnd{};
    Clock::time_point m_lastWrong{};
    bool m_warned = false;
    Clock::time_point m_lastCleanup{};
};

class WifiListener {
public:
    static constexpr int kMaxAnnouncementBytes = 20;
    static constexpr std::chrono::milliseconds kAcceptInterval{1000};
    static constexpr std::chrono::milliseconds kAcceptConnectLimit{3000};

    explicit WifiListener(DeviceLink& link);
    ~WifiListener();
    WifiListener(const WifiListener&) = delete;
    WifiListener& operator=(const WifiListener&) = delete;

    // Binds UDP `port` on every local address (0: a free port, for tests) and starts the thread; a
    // running listener is stopped first. False when the socket cannot be made or bound (logged as
    // "socket err:%i" / "bind err:%i"); no thread runs then.
    bool Start(std::uint16_t port);
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // The bound port; 0 when not running.
    std::uint16_t Port() const { return m_port; }
    // Phones accepted since the start (tests).
    int Acceptances() const { return m_acceptances; }
    // The least time between two acceptances (tests shorten it).
    void SetAcceptInterval(std::chrono::milliseconds interval) { m_acceptInterval = interval; }
    // The clock of the guessing limits, the acceptance interval and the log summary; tests set their
    // own before Start. Default: the steady clock.
    void SetClock(std::function<GuessLimiter::Clock::time_point()> now) { m_now = std::move(now); }
    // Datagrams the thread has dealt with since the start, refused or not (tests wait for it).
    int Datagrams() const { return m_datagrams; }

    // The text of a received datagram as the listener reads it: its bytes over a zeroed buffer, taken
    // as UTF-16LE up to the first zero unit (an odd last byte is the low half of one more unit).
    static QString AnnouncementText(const QByteArray& datagram);
    // "TVL" + code, exactly; an empty code matches nothing.
    static bool CheckCode(const QString& text, const QString& code);
    // Loopback 127/8, private 10/8, 172.16/12, 192.168/16, link-local 169.254/16 (host order).
    static bool IsLocalSender(std::uint32_t ipv4);

private:
    // Why an announcement was not taken; each is counted for the log's summary.
    enum class Refusal { NotLocal, TooLong, WrongCode, SenderBlocked, Paused, TooSoon, Count };

    void run();
    void handle(const QByteArray& datagram, const sockaddr_in& sender);
    bool sendAccept(const sockaddr_in& sender);
    void refuse(Refusal why, const QString& from);
    // Writes the summary of the refusals counted since the last line once a minute has passed; the
    // time until it is due otherwise (-1: nothing waits).
    int flushSummary();

    DeviceLink& m_link;
    std::thread m_thread;
    int m_socket = -1;
    int m_wake = -1; // eventfd: Stop writes it to end the wait
    std::atomic<std::uint16_t> m_port{0};
    std::atomic<int> m_acceptances{0};
    std::chrono::milliseconds m_acceptInterval = kAcceptInterval;
    std::chrono::steady_clock::time_point m_lastAccept{};
    std::chrono::steady_clock::time_point m_lastRefusalNotice{};
    std::function<GuessLimiter::Clock::time_point()> m_now = [] { return GuessLimiter::Clock::now(); };
    std::atomic<int> m_datagrams{0};
    // Thread-only: the guessing limits and the refusals not yet in the log.
    GuessLimiter m_guesses;
    bool m_loggedRefusal = false;
    GuessLimiter::Clock::time_point m_lastRefusalLog{};
    int m_refused[int(Refusal::Count)] = {};
    QSet<QString> m_refusedSenders;
    QString m_lastRefused;
    int m_lastReason = 0;
    int m_newlyBlocked = 0;
    int m_pauses = 0;
};

} // namespace tv
