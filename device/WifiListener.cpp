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

constexpr int kBufferBytes = 200;
const QString kCodeMismatch = u"Refusing Wifi: Connections code does not match"_s;

QString DottedAddress(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Waits until `fd` is ready for `events`, `wake` is signalled or `limitMs` passed (-1: no limit).
// 1 ready, 0 timed out or woken, -1 error.
int waitOrWake(int fd, short events, int wake, int limitMs)
{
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
        if (p[1].revents) return 0;
        if (p[0].revents) return 1;
    }
}

} // namespace

WifiListener::WifiListener(DeviceLink& link) : m_link(link) {}

WifiListener::~WifiListener()
{
    Stop();
}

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
    return !code.isEmpty() && text == u"TVL"_s + code;
}

bool WifiListener::IsLocalSender(std::uint32_t ipv4)
{
    const auto in = [ipv4](std::uint32_t network, int bits) {
        return (ipv4 >> (32 - bits)) == (network >> (32 - bits));
    };
    return in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
           in(0xA9FE0000, 16);
}

bool WifiListener::Start(std::uint16_t port)
{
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
    socklen_t size = sizeof address;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &size);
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
        [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_socket >= 0) ::close(m_socket);
    if (m_wake >= 0) ::close(m_wake);
    m_socket = m_wake = -1;
    m_port = 0;
}

void WifiListener::run()
{
    for (;;) {
        if (waitOrWake(m_socket, POLLIN, m_wake, -1) != 1) return;
        // One byte more than an announcement may have: MSG_TRUNC reports the datagram's real size.
        QByteArray datagram(kMaxAnnouncementBytes + 1, '\0');
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        const ssize_t n = ::recvfrom(m_socket, datagram.data(), datagram.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &size);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) Log().Write(QString::asprintf("recvfrom err:%i", errno));
            continue;
        }
        if (n > kMaxAnnouncementBytes) {
            Log().Write(QString::asprintf("recvfrom err:%i", EMSGSIZE));
            continue;
        }
        datagram.truncate(n);
        handle(datagram, sender);
    }
}

void WifiListener::handle(const QByteArray& datagram, const sockaddr_in& sender)
{
    const QString from = DottedAddress(sender);
    if (sender.sin_family != AF_INET || !IsLocalSender(ntohl(sender.sin_addr.s_addr))) {
        Log().Write(u"Refusing Wifi from %1: not a local network address"_s.arg(from));
        return;
    }
    if (!CheckCode(AnnouncementText(datagram), currentSettings().WifiCode)) {
        Log().Write(u"Refusing Wifi from %1: Connections code does not match"_s.arg(from));
        // A flood of wrong announcements must not flood the window with notices.
        if (Clock::now() - m_lastRefusalNotice >= kAcceptInterval) {
            m_lastRefusalNotice = Clock::now();
            notices().PostStatus(status::Info, 0, kCodeMismatch);
        }
        return;
    }
    const Clock::time_point now = Clock::now();
    if (m_acceptances > 0 && now - m_lastAccept < m_acceptInterval) {
        Log().Write(u"Refusing Wifi from %1: too many announcements"_s.arg(from));
        return;
    }
    m_lastAccept = now;
    sendAccept(sender);
    ++m_acceptances;
    // The phone repeats its announcement until it hears from us: the same phone again must not cut
    // the connection that is already open to it.
    if (!(m_link.WifiMode() && m_link.Host() == from)) m_link.SetHost(from);
}

bool WifiListener::sendAccept(const sockaddr_in& sender)
{
    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (tcp < 0) {
        Log().Write(QString::asprintf("SendWifiAccept socket err:%i", errno));
        return false;
    }
    sockaddr_in phone = sender;
    phone.sin_port = htons(m_port);
    int code = 0;
    if (::connect(tcp, reinterpret_cast<const sockaddr*>(&phone), sizeof phone) != 0) {
        code = errno;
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
