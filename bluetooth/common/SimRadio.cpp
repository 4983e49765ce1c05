/*
 * Simulates the radio over a Unix-domain socket. Open listens on a path and starts a thread that
 * accepts one phone at a time and reports Connected, Refused and Disconnected through onEvent. In
 * callback mode that thread also reads the phone's bytes into onData; in pull mode Read takes them
 * on the caller's thread. Two eventfds release blocked waits: m_wake stops the thread, m_cancel
 * ends Read until Resume drains it. Write and the closing of a hung-up socket share m_write.
 */
#include "bluetooth/common/SimRadio.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace blue {

SimRadio::SimRadio(Mode mode, std::function<void(Event)> onEvent,
                   std::function<void(const char*, qsizetype)> onData)
    : m_mode(mode), m_onEvent(std::move(onEvent)), m_onData(std::move(onData))
{}

SimRadio::~SimRadio()
{
    Close();
}

bool SimRadio::Open(const QString& path, QString* error)
{
    Close();
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path)) {
        *error = QStringLiteral("No usable socket path for the simulated stack");
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(native.constData());
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 2) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_path = path;
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_cancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimRadio::Close()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // m_wake ends the thread's poll so the join returns; Cancel also releases a Read waiting
        // on another thread.
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
        Cancel();
        m_thread.join();
    }
    const int phone = m_phone.exchange(-1);
    if (phone >= 0) ::close(phone);
    for (int* fd : {&m_listen, &m_wake, &m_cancel}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!m_path.isEmpty()) ::unlink(m_path.toLocal8Bit().constData());
    m_path.clear();
}

void SimRadio::run()
{
    std::array<char, 4096> chunk{};
    for (;;) {
        const int phone = m_phone.load();
        // m_phone is read once per round; with no phone, an nfds of 2 leaves its slot out of the
        // poll.
        pollfd fds[3] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}, {phone, 0, 0}};
        // Pull mode leaves the phone's bytes to Read and only watches for the hang-up.
        if (phone >= 0)
            fds[2].events = m_mode == Mode::Callback ? short(POLLIN | POLLRDHUP) : short(POLLRDHUP);
        if (::poll(fds, phone >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // Only one phone at a time: a second connection is closed at once and reported as
            // Refused.
            if (fd >= 0 && m_phone.load() >= 0) {
                ::close(fd);
                m_onEvent(Event::Refused);
            } else if (fd >= 0) {
                m_phone = fd;
                m_onEvent(Event::Connected);
            }
        }
        if (phone < 0 || !fds[2].revents) continue;
        if (m_mode == Mode::Callback && (fds[2].revents & POLLIN)) {
            const ssize_t n = ::recv(phone, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n > 0) {
                m_onData(chunk.data(), n);
                continue;
            }
            // recv returning 0 (end of stream) or a real error falls through to the hang-up.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        } else if (!(fds[2].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            continue;
        }
        hangUp(phone);
    }
}

void SimRadio::hangUp(int fd)
{
    int expected = fd;
    // The compare-exchange lets one caller close a given socket, and none when m_phone already
    // holds another one.
    if (!m_phone.compare_exchange_strong(expected, -1)) return;
    {
        // A write in progress finishes (or fails) on the old socket before it closes.
        std::lock_guard lock(m_write);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    m_onEvent(Event::Disconnected);
}

bool SimRadio::Write(const QByteArray& bytes)
{
    std::lock_guard lock(m_write);
    const int fd = m_phone.load();
    if (fd < 0) return false;
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

qsizetype SimRadio::Read(char* into, qsizetype max)
{
    for (bool waited = false;; waited = true) {
        const int fd = m_phone.load();
        if (fd < 0) return 0;
        // The rest of a frame is usually there already: take it without a poll first.
        if (!waited) {
            const ssize_t n = ::recv(fd, into, size_t(max), MSG_DONTWAIT);
            if (n > 0) return n;
            // 0 means the peer closed; a negative result (nothing buffered yet) goes on to the
            // poll.
            if (n == 0) return 0;
        }
        pollfd fds[2] = {{m_cancel, POLLIN, 0}, {fd, POLLIN, 0}};
        // The hang-up check of the radio's thread may close the socket under us: wake up now and
        // then to look at it again.
        const int r = ::poll(fds, 2, 200);
        // The 200 ms timeout gives r of 0 with no revents, so the loop reloads m_phone and notices
        // a closed socket.
        if (r < 0 && errno != EINTR) return 0;
        // A signalled m_cancel makes every Read return 0 at once until Resume drains the counter.
        if (fds[0].revents) return 0;
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(fd, into, size_t(max), MSG_DONTWAIT);
        if (n > 0) return n;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return 0;
    }
}

void SimRadio::Cancel()
{
    if (m_cancel < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_cancel, &one, sizeof one);
}

void SimRadio::Resume()
{
    std::uint64_t value = 0;
    // Reading an eventfd returns its count and zeroes it, so one read clears any number of Cancel
    // calls.
    if (m_cancel >= 0) [[maybe_unused]]
        auto n = ::read(m_cancel, &value, sizeof value);
}

void SimRadio::Discard()
{
    const int fd = m_phone.load();
    if (fd < 0) return;
    char sink[512];
    // The non-blocking recv takes only what is already buffered and stops at the first empty read.
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void SimRadio::DropPhone()
{
    const int fd = m_phone.load();
    // The socket is only shut down: the thread's poll then sees the hang-up, and hangUp closes it
    // and reports Disconnected.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

} // namespace blue
