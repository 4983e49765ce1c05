#pragma once
// A phone at the simulated radio, written by hand so that a test can send any bytes: it connects to
// the kit's local socket, reads command frames and answers as the test says.

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tv::test {

class RadioPhone {
public:
    explicit RadioPhone(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = path.toLocal8Bit();
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RadioPhone()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }
    void Send(const QByteArray& bytes)
    {
        [[maybe_unused]] auto n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // Exactly `n` bytes, or what came before the peer closed or 5 s passed.
    QByteArray Receive(qsizetype n)
    {
        QByteArray got;
        while (got.size() < n) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buffer[4096];
            const ssize_t r =
                ::recv(m_fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, n - got.size())), 0);
            if (r <= 0) break;
            got.append(buffer, r);
        }
        return got;
    }
    // True when the other side closed the connection (within 5 s).
    bool Closed()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char c;
        return ::recv(m_fd, &c, 1, MSG_PEEK) <= 0;
    }
    void HangUp()
    {
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

} // namespace tv::test
