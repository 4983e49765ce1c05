/*
 * Listens for UDP announcements from phones and checks each one against the configured code. On a
 * match it answers with a TCP accept message and points the device link at the sender. A worker
 * thread started by Start polls the socket together with an eventfd that Stop writes to. Each
 * datagram passes a local-address test, GuessLimiter's blocks and pauses, the code check and a
 * minimum interval between acceptances. Refusals are counted by reason and logged as at most one
 * line per GuessLimiter window; the poll time-out is the time left until that line is due.
 */
#include "device/WifiListener.h"

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace tv {
namespace {

// Announcements are decoded from a zeroed buffer of this many bytes, read as 16-bit units with the
// low byte first.
constexpr int kBufferBytes = 200;
const QString kCodeMismatch = u"Refusing Wifi: Connections code does not match"_s;
// The senders a summary names the number of; a flood of forged addresses must not grow the set.
constexpr int kCountedSenders = 256;

// The buffer starts zeroed, so a failed conversion gives an empty text.
QString DottedAddress(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Waits until `fd` is ready for `events`, `wake` is signalled or `limitMs` passed (-1: no limit).
// 1 ready, 0 timed out, 2 woken, -1 error.
int waitOrWake(int fd, short events, int wake, int limitMs)
{
    // The deadline is fixed once, so retries after EINTR do not restart the limit. With a limitMs
    // of -1 the deadline is computed but never used.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int left = -1;
        if (limitMs >= 0) {
            left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) return 0;
        }
        pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int r = ::poll(p, 2, left);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // The wake descriptor is tested first, so a stop wins over a datagram that arrives at the
        // same moment.
        if (p[1].revents) return 2;
        if (p[0].revents) return 1;
        if (r == 0) return 0;
    }
}

// How a refusal reads in the log: alone, and counted in a summary (`why` in the order of
// WifiListener::Refusal).
QString RefusalText(int why)
{
    switch (why) {
    case 0: return u"not a local network address"_s;
    case 1: return QString::asprintf("datagram too long (recvfrom err:%i)", EMSGSIZE);
    case 2: return u"Connections code does not match"_s;
    case 3: return u"sender ignored after too many wrong codes"_s;
    case 4: return u"every announcement ignored after too many wrong codes"_s;
    default: return u"too many announcements"_s;
    }
}

QString RefusalCountText(int why, int count)
{
    switch (why) {
    case 0: return u"%1 not from the local network"_s.arg(count);
    case 1: return u"%1 too long"_s.arg(count);
    case 2: return u"%1 wrong codes"_s.arg(count);
    case 3: return u"%1 from ignored senders"_s.arg(count);
    case 4: return u"%1 during a pause"_s.arg(count);
    default: return u"%1 too soon after an acceptance"_s.arg(count);
    }
}

} // namespace

GuessLimiter::Verdict GuessLimiter::Admit(std::uint32_t sender, Clock::time_point now)
{
    // Clean-up runs at most once per second of the given time, so a flood of datagrams does not
    // scan the sender map for each one.
    if (now - m_lastCleanup >= std::chrono::seconds(1)) {
        m_lastCleanup = now;
        forgetOld(now);
    }
    // Refused announcements move m_lastWrong too, which keeps a new warning held back while a
    // flood goes on.
    if (Paused(now)) {
        m_lastWrong = now;
        return Verdict::Paused;
    }
    if (SenderBlocked(sender, now)) {
        m_lastWrong = now;
        return Verdict::SenderBlocked;
    }
    return Verdict::Check;
}

GuessLimiter::Outcome GuessLimiter::WrongCode(std::uint32_t sender, Clock::time_point now)
{
    Outcome outcome;
    // A new warning can be raised only after kQuietBeforeNewWarning has passed with no wrong or
    // refused announcement.
    if (m_warned && now - m_lastWrong >= kQuietBeforeNewWarning) m_warned = false;
    m_lastWrong = now;
    // Keeps only the times inside kWindow. Times are pushed in arrival order, so the oldest ones
    // sit at the front.
    const auto dropOld = [now](std::deque<Clock::time_point>& times) {
        while (!times.empty() && now - times.front() >= kWindow)
            times.pop_front();
    };
    Sender& one = m_senders[sender];
    dropOld(one.wrong);
    one.wrong.push_back(now);
    // Reaching kSenderLimit within the window blocks this sender for kSenderBlock and starts its
    // count over.
    if (int(one.wrong.size()) >= kSenderLimit) {
        one.wrong.clear();
        one.blockedUntil = now + kSenderBlock;
        outcome.senderBlocked = true;
    }
    dropOld(m_wrong);
    m_wrong.push_back(now);
    // The same rule applies to all senders together: the overall count pauses every announcement
    // until m_pauseEnd. warn is true only for the first pause since the last quiet period.
    if (int(m_wrong.size()) >= kOverallLimit) {
        m_wrong.clear();
        m_pauseEnd = now + kPause;
        outcome.paused = true;
        outcome.warn = !m_warned;
        m_warned = true;
    }
    return outcome;
}

bool GuessLimiter::SenderBlocked(std::uint32_t sender, Clock::time_point now) const
{
    const auto it = m_senders.constFind(sender);
    return it != m_senders.cend() && now < it->blockedUntil;
}

void GuessLimiter::forgetOld(Clock::time_point now)
{
    for (auto it = m_senders.begin(); it != m_senders.end();) {
        // A sender is dropped only when its last wrong code lies outside the window and any block
        // has run out, so entries for long-gone senders do not pile up.
        const bool recent = !it->wrong.empty() && now - it->wrong.back() < kWindow;
        if (!recent && now >= it->blockedUntil)
            it = m_senders.erase(it);
        else
            ++it;
    }
}

WifiListener::WifiListener(DeviceLink& link) : m_link(link) {}

WifiListener::~WifiListener()
{
    Stop();
}

// Copies at most kMaxAnnouncementBytes and reads 16-bit units, low byte first, until a zero unit
// or the buffer's end. For example, the bytes 'T',0,'V',0,0,0 give "TV".
QString WifiListener::AnnouncementText(const QByteArray& datagram)
{
    char buffer[kBufferBytes] = {};
    std::memcpy(buffer, datagram.constData(), std::min<qsizetype>(datagram.size(), kMaxAnnouncementBytes));
    QString text;
    for (int i = 0; i + 1 < kBufferBytes; i += 2) {
        const char16_t unit = char16_t(uchar(buffer[i]) | uchar(buffer[i + 1]) << 8);
        if (unit == 0) break;
        text.append(QChar(unit));
    }
    return text;
}

bool WifiListener::CheckCode(const QString& text, const QString& code)
{
    // An empty configured code never matches, so no announcement is accepted until a code is set.
    return !code.isEmpty() && text == u"TVL"_s + code;
}

bool WifiListener::IsLocalSender(std::uint32_t ipv4)
{
    const auto in = [ipv4](std::uint32_t network, int bits) {
        // Compares the top `bits` bits of the two addresses. For example, 0xC0A80105 shifted right
        // by 16 is 0xC0A8, the same as 0xC0A80000 shifted by 16, so it is inside that network.
        return (ipv4 >> (32 - bits)) == (network >> (32 - bits));
    };
    return in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
           in(0xA9FE0000, 16);
}

bool WifiListener::Start(std::uint16_t port)
{
    // A restart first closes the old thread, socket and eventfd.
    Stop();
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp < 0) {
        Log().Write(QString::asprintf("socket err:%i", errno));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(udp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Log().Write(QString::asprintf("bind err:%i", errno));
        ::close(udp);
        return false;
    }
    // With port 0 the system picks the port, and getsockname reads the bound port back so that
    // m_port holds it.
    socklen_t size = sizeof address;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &size);
    // The eventfd is non-blocking, so Stop's write never waits, and it stays readable until the
    // thread has left.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        Log().Write(QString::asprintf("socket err:%i", errno));
        ::close(udp);
        return false;
    }
    m_socket = udp;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

void WifiListener::Stop()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // This write makes m_wake readable, which waitOrWake reports as 2 and run returns on. The
        // result is ignored because the join follows either way.
        [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // The descriptors are closed only after the join, so the thread never polls a closed one.
    if (m_socket >= 0) ::close(m_socket);
    if (m_wake >= 0) ::close(m_wake);
    m_socket = m_wake = -1;
    m_port = 0;
}

void WifiListener::run()
{
    for (;;) {
        // The poll limit is flushSummary's time until the next summary is allowed, or -1 when
        // nothing is counted. Pending refusals therefore still get logged when no further datagram
        // arrives.
        const int woke = waitOrWake(m_socket, POLLIN, m_wake, flushSummary());
        if (woke == 0) continue; // the summary is due
        if (woke != 1) return;
        // One byte more than an announcement may have: MSG_TRUNC reports the datagram's real size.
        QByteArray datagram(kMaxAnnouncementBytes + 1, '\0');
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when it does not fit the
        // buffer. MSG_DONTWAIT keeps a wake-up with nothing to read from blocking.
        const ssize_t n = ::recvfrom(m_socket, datagram.data(), datagram.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &size);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) Log().Write(QString::asprintf("recvfrom err:%i", errno));
            continue;
        }
        if (n > kMaxAnnouncementBytes) {
            refuse(Refusal::TooLong, DottedAddress(sender));
        } else {
            datagram.truncate(n);
            handle(datagram, sender);
        }
        // Counts every datagram read, whether it was refused or handled.
        ++m_datagrams;
    }
}

void WifiListener::handle(const QByteArray& datagram, const sockaddr_in& sender)
{
    const QString from = DottedAddress(sender);
    const std::uint32_t address = ntohl(sender.sin_addr.s_addr);
    // The address test comes first, so senders outside these networks never enter GuessLimiter's
    // map.
    if (sender.sin_family != AF_INET || !IsLocalSender(address)) {
        refuse(Refusal::NotLocal, from);
        return;
    }
    // One reading of m_now serves every limit applied to this datagram.
    const Clock::time_point now = m_now();
    // A blocked sender's announcement is not even checked: the right code from it proves nothing.
    switch (m_guesses.Admit(address, now)) {
    case GuessLimiter::Verdict::SenderBlocked:
        refuse(Refusal::SenderBlocked, from);
        return;
    case GuessLimiter::Verdict::Paused:
        refuse(Refusal::Paused, from);
        return;
    case GuessLimiter::Verdict::Check:
        break;
    }
    if (!CheckCode(AnnouncementText(datagram), currentSettings().WifiCode)) {
        const GuessLimiter::Outcome outcome = m_guesses.WrongCode(address, now);
        if (outcome.senderBlocked) ++m_newlyBlocked;
        if (outcome.paused) ++m_pauses;
        refuse(Refusal::WrongCode, from);
        if (outcome.warn) notices().PostStatus(status::CodeGuessing);
        // A flood of wrong announcements must not flood the window with notices.
        if (now - m_lastRefusalNotice >= kAcceptInterval) {
            m_lastRefusalNotice = now;
            notices().PostStatus(status::Info, 0, kCodeMismatch);
        }
        return;
    }
    // The interval applies only after a first acceptance, so the first one passes whatever
    // m_lastAccept starts as.
    if (m_acceptances > 0 && now - m_lastAccept < m_acceptInterval) {
        refuse(Refusal::TooSoon, from);
        return;
    }
    m_lastAccept = now;
    // sendAccept's result is not looked at here; it logs its own failures.
    sendAccept(sender);
    ++m_acceptances;
    // The phone repeats its announcement until it hears from us: the same phone again must not cut
    // the connection that is already open to it.
    if (!(m_link.WifiMode() && m_link.Host() == from)) m_link.SetHost(from);
}

void WifiListener::refuse(Refusal why, const QString& from)
{
    // Indexed by the Refusal value, which must stay below Refusal::Count, the size the summary
    // loops over.
    ++m_refused[int(why)];
    // The set stops growing at kCountedSenders, and the summary then says "at least".
    if (m_refusedSenders.size() < kCountedSenders) m_refusedSenders.insert(from);
    m_lastRefused = from;
    m_lastReason = int(why);
    // Writes a line at once when none was written within the window. The returned wait is ignored
    // here, because run's next poll asks for it again.
    flushSummary();
}

int WifiListener::flushSummary()
{
    int total = 0;
    for (const int count : m_refused)
        total += count;
    // -1 tells run's poll to wait without a limit when nothing is counted.
    if (total == 0) return -1;
    const Clock::time_point now = m_now();
    // Within kWindow of the last line, counts keep growing and the time left is returned. It is at
    // least 1 ms, so the poll never gets a limit of 0 and loops without waiting.
    if (m_loggedRefusal && now - m_lastRefusalLog < GuessLimiter::kWindow) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(GuessLimiter::kWindow -
                                                                                (now - m_lastRefusalLog));
        return int(std::max<std::int64_t>(1, left.count()));
    }
    QString line;
    // A single refusal names its sender and reason. Several are summed per reason, with the sender
    // count and the last sender.
    if (total == 1) {
        line = u"Refusing Wifi from %1: "_s.arg(m_lastRefused) + RefusalText(m_lastReason);
    } else {
        QStringList parts;
        for (int why = 0; why < int(Refusal::Count); ++why)
            if (m_refused[why] > 0) parts << RefusalCountText(why, m_refused[why]);
        line = u"Refusing Wifi: %1 announcements from %2%3 senders since the last such line, the last from %4: "_s
                   .arg(total)
                   .arg(m_refusedSenders.size() >= kCountedSenders ? u"at least "_s : QString())
                   .arg(m_refusedSenders.size())
                   .arg(m_lastRefused) +
               parts.join(u", "_s);
    }
    if (m_newlyBlocked > 0)
        line += u"; %1 senders ignored for %2 minutes after %3 wrong codes in a minute"_s.arg(m_newlyBlocked)
                    .arg(GuessLimiter::kSenderBlock.count())
                    .arg(GuessLimiter::kSenderLimit);
    if (m_pauses > 0)
        line += u"; %1 wrong codes in a minute: every announcement ignored for a minute"_s.arg(
            GuessLimiter::kOverallLimit);
    Log().Write(line);
    m_loggedRefusal = true;
    m_lastRefusalLog = now;
    // Everything is reset after a line is written, so the next line covers only what came since.
    std::fill(std::begin(m_refused), std::end(m_refused), 0);
    m_refusedSenders.clear();
    m_newlyBlocked = m_pauses = 0;
    return -1;
}

bool WifiListener::sendAccept(const sockaddr_in& sender)
{
    // Non-blocking, so the connect can be bounded by kAcceptConnectLimit and cut short by Stop
    // through m_wake.
    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (tcp < 0) {
        Log().Write(QString::asprintf("SendWifiAccept socket err:%i", errno));
        return false;
    }
    sockaddr_in phone = sender;
    // Answers at the phone's address, but on the port this listener is bound to rather than the
    // datagram's source port.
    phone.sin_port = htons(m_port);
    int code = 0;
    if (::connect(tcp, reinterpret_cast<const sockaddr*>(&phone), sizeof phone) != 0) {
        code = errno;
        // On EINPROGRESS it waits for writability and then reads connect's result from SO_ERROR. A
        // time-out or a wake-up leaves ETIMEDOUT.
        if (code == EINPROGRESS) {
            code = ETIMEDOUT;
            if (waitOrWake(tcp, POLLOUT, m_wake, int(kAcceptConnectLimit.count())) == 1) {
                socklen_t size = sizeof code;
                ::getsockopt(tcp, SOL_SOCKET, SO_ERROR, &code, &size);
            }
        }
    }
    if (code != 0) {
        Log().Write(QString::asprintf("SendWifiAccept connect err:%i", code));
        ::close(tcp);
        return true;
    }
    // Sent without its terminating NUL, hence sizeof - 1. MSG_NOSIGNAL stops a closed peer from
    // raising SIGPIPE, and a short send is logged as EMSGSIZE.
    static constexpr char kAccept[] = "TVL 1 1";
    const ssize_t sent = ::send(tcp, kAccept, sizeof kAccept - 1, MSG_NOSIGNAL);
    if (sent != ssize_t(sizeof kAccept - 1))
        Log().Write(QString::asprintf("SendWifiAccept send err:%i", sent < 0 ? errno : EMSGSIZE));
    else
        Log().Write(u"SendWifiAccept send ok"_s);
    ::close(tcp);
    return true;
}

} // namespace tv
