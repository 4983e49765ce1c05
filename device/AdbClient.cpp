/*
 * Talks to the debug bridge's server over loopback TCP and starts its port forward. For each
 * check, request opens a fresh non-blocking socket and runs connectUntil and readUntil against a
 * single deadline. It then parses the 8-byte answer head with ParseAnswerHead and HexLength before
 * reading the payload into m_reply. CheckVersion and CheckDevices differ only in the payload they
 * send and in what they log or set. StartForward instead launches the program found by
 * BridgeProgram with the list from ForwardArguments, keeping any failure in m_errorText.
 */
#include "device/AdbClient.h"

#include "core/LogWriter.h"
#include "core/RecordText.h"
#include "device/SystemError.h"
#include "platform/DataPaths.h"
#include "platform/Launcher.h"
#include "platform/Profile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace tv {
namespace {

// Reads up to `size` bytes before `deadline`: the count read (less when the server closed or the
// time ran out), or -1 with errno on a receive error.
qsizetype readUntil(int fd, char* data, qsizetype size, Clock::time_point deadline)
{
    // The remaining time is recomputed on each pass, so interrupted or partial reads never stretch
    // the deadline; a poll timeout (r == 0) ends the loop with a short count.
    qsizetype got = 0;
    while (got < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::recv(fd, data + got, size_t(size - got), 0);
        // EAGAIN can occur on the non-blocking socket even after poll reported it readable, so it
        // is retried like an interrupt.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Connects `fd` (non-blocking) before `deadline`: a bridge that listens but never accepts fills its
// queue, and a blocking connect would then wait for the system's retries, minutes long.
bool connectUntil(int fd, const sockaddr_in& server, Clock::time_point deadline)
{
    // On a non-blocking socket connect usually returns EINPROGRESS; any other failure, such as an
    // immediate refusal, ends at once.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) return true;
    if (errno != EINPROGRESS) return false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // Writability only says the attempt has finished; SO_ERROR tells whether it succeeded, so
        // a refusal reported late still returns false.
        int code = 0;
        socklen_t size = sizeof code;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) == 0 && code == 0;
    }
}

// The 4 hexadecimal digits of a length; -1 when they are not.
int HexLength(const char* digits)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        // OR-ing with 0x20 folds 'A' to 'F' into lowercase, so both cases count; for "000C" the
        // digits give 0, 0, 0, 12 and the value 12.
        const int d = digits[i] >= '0' && digits[i] <= '9'                     ? digits[i] - '0'
                      : (digits[i] | 0x20) >= 'a' && (digits[i] | 0x20) <= 'f' ? (digits[i] | 0x20) - 'a' + 10
                                                                               : -1;
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

std::optional<AdbClient::AnswerHead> AdbClient::ParseAnswerHead(QByteArrayView head)
{
    // For "OKAY000C" this gives okay true and length 12; "FAIL0005" gives okay false and length 5;
    // any other tag, or a non-hexadecimal digit, gives nothing.
    if (head.size() != 8) return std::nullopt;
    const bool okay = head.first(4) == QByteArrayView("OKAY");
    if (!okay && head.first(4) != QByteArrayView("FAIL")) return std::nullopt;
    const int length = HexLength(head.data() + 4);
    if (length < 0) return std::nullopt;
    return AnswerHead{okay, length};
}

AdbClient::AdbClient(std::uint16_t serverPort) : m_serverPort(serverPort) {}

QString AdbClient::BridgeProgram()
{
    // Order of preference: the shipped copy, but only if it is executable, then the profile value
    // taken as given, then a PATH search, which yields empty when nothing is found.
    const QString shipped = paths().programFolder + u"usb/adb"_s;
    if (QFileInfo(shipped).isExecutable()) return shipped;
    const QString configured = openProfile()->value(u"settings/ADBPath"_s).toString().trimmed();
    if (!configured.isEmpty()) return configured;
    return QStandardPaths::findExecutable(u"adb"_s);
}

QStringList AdbClient::ForwardArguments(int port) const
{
    QStringList arguments;
    // With port 21654 and the default server this yields forward tcp:21654 tcp:21654; with server
    // port 5038, "-P 5038" comes first.
    if (m_serverPort != kServerPort) arguments << u"-P"_s << QString::number(m_serverPort);
    const QString end = u"tcp:%1"_s.arg(port);
    arguments << u"forward"_s << end << end;
    return arguments;
}

int AdbClient::StartForward(int port)
{
    const QString program = BridgeProgram();
    const QStringList arguments = ForwardArguments(port);
    // The command line is built only for the log and the error text; the program itself receives
    // the argument list. An empty program is shown as adb.
    const QString commandLine = (program.isEmpty() ? u"adb"_s : program) + u' ' + arguments.join(u' ');
    Log().Write(commandLine);
    QString reason;
    if (program.isEmpty())
        reason = SystemErrorText(ENOENT);
    else if (!StartProgram(program, arguments, &reason))
        reason = reason.isEmpty() ? SystemErrorText(ENOENT) : reason;
    else
        return 0;
    m_errorText = commandLine + u"\n\n"_s + reason;
    Log().Write(m_errorText);
    return -1;
}

bool AdbClient::CheckVersion()
{
    if (!request("000Chost:version")) return false;
    Log().Write(u"ADB Version:"_s + LogExcerpt(m_reply));
    return true;
}

bool AdbClient::CheckDevices()
{
    // Cleared first, so a failed request leaves DevicePresent false. An empty device list answers
    // OKAY0000, and its length 0 makes request fail, so only a non-empty list sets the flag.
    m_devicePresent = false;
    if (!request("000Chost:devices")) return false;
    m_devicePresent = true;
    Log().Write(u"Device connected:"_s + LogExcerpt(m_reply));
    return true;
}

bool AdbClient::request(const char* payload)
{
    m_reply.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Log().Write(QString::asprintf("socket create error %i", errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_serverPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The whole request, connection included, has the one limit.
    const Clock::time_point deadline = Clock::now() + m_requestLimit;
    // The same deadline covers the connect and both reads; with the default limit a whole request
    // costs at most about 3000 ms.
    if (!connectUntil(fd, server, deadline)) return false;
    // A few bytes into an empty socket buffer: they go at once or not at all.
    const size_t size = std::strlen(payload);
    // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a SIGPIPE
    // that would end the process.
    if (::send(fd, payload, size, MSG_NOSIGNAL) != ssize_t(size)) {
        Log().Write(QString::asprintf("socket send error %i", errno));
        return false;
    }

    char head[8];
    if (readUntil(fd, head, 8, deadline) != 8) {
        Log().Write(u"Invalid command"_s);
        return false;
    }
    const std::optional<AnswerHead> answer = ParseAnswerHead(QByteArrayView(head, 8));
    if (!answer) {
        Log().Write(u"Invalid command"_s);
        return false;
    }
    if (!answer->okay) Log().Write(u"Command failed"_s);
    const int length = answer->length;
    // A zero-length answer, whether OKAY or FAIL, counts as a failure and leaves m_reply empty.
    if (length < 1) return false;
    QByteArray body(length, '\0');
    const qsizetype got = readUntil(fd, body.data(), length, deadline);
    if (got < 0) Log().Write(QString::asprintf("socket send error %i", errno));
    if (got != length) return false;
    if (!answer->okay) {
        // The server refused the request: its message is for the log, the check fails.
        Log().Write(LogExcerpt(QString::fromUtf8(body)));
        return false;
    }
    m_reply = QString::fromUtf8(body);
    return true;
}

} // namespace tv
