/*
 * Runs a fake phone on a loopback port in a thread of its own. The constructor opens the listening
 * socket and a stop pipe, then starts run, which accepts one connection at a time and hands it to
 * serve. serve cuts each incoming frame by its header, records it under m_lock for Frames, and
 * writes back the RawAnswer that the test's callback returns. The destructor writes to the stop
 * pipe, which every poll in run and readExactly also watches, so a blocked wait ends and the
 * thread can be joined.
 */
#include "tests/device/RawPhone.h"

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv::test {

// The zeroed address asks for port 0, so the kernel picks a free port, which getsockname then
// reads back.
int ListenOnLoopback(int* port)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 4);
    socklen_t size = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return listening;
}

RawPhone::RawPhone(std::function<RawAnswer(const QByteArray&)> answer) : m_answer(std::move(answer))
{
    m_listen = ListenOnLoopback(&m_port);
    [[maybe_unused]] const int r = ::pipe(m_stop);
    m_thread = std::thread([this] { run(); });
}

RawPhone::~RawPhone()
{
    // One byte makes the pipe readable to every waiting poll; the thread is joined before the
    // descriptors it uses are closed.
    [[maybe_unused]] const auto n = ::write(m_stop[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

QList<QByteArray> RawPhone::Frames() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so the caller never touches the list the serving thread appends to.
    return m_frames;
}

QByteArray RawPhone::Utf16(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        // Low byte first for each UTF-16 unit; a non-BMP character gives two surrogate units.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray RawPhone::Frame(const QByteArray& body)
{
    // The length counts the 8-byte header, so a 4-byte body gives "00000012".
    return '0' + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
}

QString RawPhone::Text(const QByteArray& frame)
{
    QString text;
    // Starts behind the header and pairs bytes; an odd last byte is dropped.
    for (qsizetype i = 8; i + 1 < frame.size(); i += 2)
        text.append(QChar(char16_t(uchar(frame[i]) | (uchar(frame[i + 1]) << 8))));
    return text;
}

RawAnswer RawPhone::Reply(const QString& text)
{
    return RawAnswer{{Frame(Utf16(text))}};
}

void RawPhone::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        ++m_connections;
        // serve returns only when the connection ends, so a second client waits until then.
        serve(fd);
        ::close(fd);
    }
}

// Reads exactly `n` bytes unless the PC closes or the test ends.
static bool readExactly(int fd, int stop, char* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        // Gives up when the stop pipe is readable, and on a poll error, an orderly close (0) or a
        // recv error.
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return false;
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

void RawPhone::serve(int fd)
{
    for (;;) {
        char header[8];
        if (!readExactly(fd, m_stop[0], header, 8)) return;
        int length = 0;
        // The first header byte is not checked; the seven after it must be digits.
        for (int i = 1; i < 8; ++i) {
            if (header[i] < '0' || header[i] > '9')
                return; // not a frame: the PC wrote garbage, which the test then sees as a lost reply
            length = length * 10 + (header[i] - '0');
        }
        QByteArray frame(header, 8);
        // A declared length of 8 or less means a frame without a body.
        if (length > 8) {
            QByteArray body(length - 8, '\0');
            if (!readExactly(fd, m_stop[0], body.data(), size_t(body.size()))) return;
            frame += body;
        }
        // An offer gets a refusal frame and skips both Frames and the callback, unless
        // AnswerOffers(true) was set.
        if (!m_offersToTest && Text(frame).startsWith(QStringLiteral("TL"))) {
            ++m_offers;
            const QByteArray refusal = Frame(Utf16(QStringLiteral("ERR\tUnknown command")));
            ::send(fd, refusal.constData(), size_t(refusal.size()), MSG_NOSIGNAL);
            continue;
        }
        {
            std::lock_guard lock(m_lock);
            m_frames.append(frame);
        }
        const RawAnswer answer = m_answer(frame);
        for (const QByteArray& piece : answer.pieces)
            ::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
        if (answer.closeAfter) return;
        if (answer.hold) {
            char sink[64];
            // With hold, the phone only drains what the PC sends, one byte per read. thenSend goes
            // out once, after the first such byte. The connection ends when the PC closes or the
            // test stops.
            bool answered = answer.thenSend.isEmpty();
            while (readExactly(fd, m_stop[0], sink, 1)) {
                if (!answered) {
                    ::send(fd, answer.thenSend.constData(), size_t(answer.thenSend.size()), MSG_NOSIGNAL);
                    answered = true;
                }
            }
            return;
        }
    }
}

} // namespace tv::test
