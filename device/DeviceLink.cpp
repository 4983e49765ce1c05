// DeviceLink: links, the TCP transport and the batch queue. The commands are in DeviceCommands.cpp.
#include "device/DeviceLink.h"

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/BluetoothBinding.h"
#include "device/DeviceLinkState.h"
#include "device/Frame.h"
#include "device/SystemError.h"
#include "device/TlsChannel.h"
#include "core/Language.h"
#include "platform/DataPaths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {
// The largest reply buffer kept from one exchange for the next.
constexpr qsizetype kKeptReplyStorage = 1 << 20;
// How long after a reply the socket is looked at for bytes past it before the next command: a
// tail sent with the reply has come by then, over Wi-Fi too.
constexpr std::chrono::milliseconds kQuietBeforeLook{5};
} // namespace

namespace tv {

namespace {

// Waits until `fd` is ready for `events` or the deadline passes: >0 ready, 0 timed out or
// interrupted, <0 error.
int waitReady(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& interrupted)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || interrupted) return 0;
        pollfd p{fd, events, 0};
        // Short slices, so that an interruption is seen while a connection attempt hangs.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue; // re-check the deadline
        return r;
    }
}

} // namespace

void DeviceLink::setSocketLimit(int fd, std::chrono::milliseconds limit)
{
    const auto ms = std::max<long long>(1, limit.count());
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    m_socketLimit = limit;
}

DeviceLink::DeviceLink() = default;

DeviceLink::~DeviceLink()
{
    std::lock_guard lock(m_link);
    closeLocked();
}

std::uint64_t DeviceLink::newSerial()
{
    static std::atomic<std::uint64_t> serials{0};
    return ++serials;
}

DeviceLink::CallerState& DeviceLink::mine() const
{
    // Asked several times in every exchange: the thread remembers its state in the link it used
    // last. States live as long as their link, and no two links ever share a serial.
    thread_local std::uint64_t lastLink = 0;
    thread_local CallerState* last = nullptr;
    if (lastLink == m_serial) return *last;
    std::lock_guard lock(m_state);
    auto& slot = m_callers[std::this_thread::get_id()];
    if (!slot) slot = std::make_unique<CallerState>();
    lastLink = m_serial;
    last = slot.get();
    return *slot;
}

void DeviceLink::SetHost(const QString& address)
{
    {
        std::lock_guard lock(m_state);
        m_host = address.left(kMaxHostLength);
    }
    m_wifiMode = !address.isEmpty();
    if (m_link.try_lock()) {
        closeLocked();
        m_link.unlock();
    } else {
        // An exchange is running on the old host: cut it short; the exchange closes the socket.
        cutSocket();
    }
    m_reconnectNeeded = true;
}

void DeviceLink::cutSocket()
{
    // Under the socket guard the descriptor cannot be closed and reused by another file between
    // reading it and shutting it down.
    std::lock_guard guard(m_socketGuard);
    const int fd = m_socket.load();
    if (fd >= 0) {
        m_staleSocket = true;
        ::shutdown(fd, SHUT_RDWR);
    }
}

void DeviceLink::Interrupt()
{
    m_interrupted = true;
    cutSocket();
}

void DeviceLink::Resume()
{
    m_interrupted = false;
}

QString DeviceLink::Host() const
{
    std::lock_guard lock(m_state);
    return m_host;
}

void DeviceLink::SetBluetoothBinding(std::shared_ptr<BluetoothBinding> binding)
{
    std::lock_guard lock(m_state);
    m_bluetooth = std::move(binding);
    m_bluetoothPeer.clear();
}

QString DeviceLink::BluetoothPeer() const
{
    std::lock_guard lock(m_state);
    return m_bluetoothPeer;
}

int DeviceLink::Connect()
{
    std::lock_guard lock(m_link);
    return connectLocked();
}

int DeviceLink::connectLocked()
{
    if (m_bluetoothMode) {
        std::shared_ptr<BluetoothBinding> bluetooth;
        {
            std::lock_guard lock(m_state);
            bluetooth = m_bluetooth;
        }
        return bluetooth && bluetooth->IsConnected() ? 0 : -1;
    }
    if (m_interrupted) {
        m_lastErrorCode = ECANCELED;
        return -1;
    }
    if (m_staleSocket) closeLocked();
    if (m_socket.load() >= 0) return 0;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_lastErrorCode = errno;
        Log().Write(u"socket failed "_s + SystemErrorText(m_lastErrorCode));
        return -4;
    }
    auto fail = [&](int code) {
        m_lastErrorCode = code;
        Log().Write(u"connect failed"_s + SystemErrorText(code));
        ::close(fd);
        return code == ECONNREFUSED ? -2 : -4;
    };

    const QString host = Host();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(currentSettings().Port));
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) != 1) return fail(EDESTADDRREQ);

    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return fail(errno);
        if (waitReady(fd, POLLOUT, Clock::now() + m_connectLimit, m_interrupted) <= 0) return fail(ETIMEDOUT);
        int code = 0;
        socklen_t size = sizeof code;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size);
        if (code != 0) return fail(code);
    }
    // Exchanges block with a time-out from here on (exchangeTcp).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    setSocketLimit(fd, m_replyLimit);
    m_socket = fd;
    m_staleSocket = false;
    const int offered = offerEncryptionLocked(host);
    if (offered != 0) return offered;
    if (!m_usbMode) notices().PostStatus(status::ConnectedWifi, 0, host);
    return 0;
}

const LinkIdentity& DeviceLink::identityLocked()
{
    std::lock_guard lock(m_identityLock);
    if (!m_identity) {
        m_identity = std::make_shared<LinkIdentity>(LinkIdentity::LoadOrCreate(paths().dataFolder));
        if (!m_identity->error.isEmpty()) Log().Write(u"Link key: "_s + m_identity->error);
    }
    return *m_identity;
}

std::shared_ptr<const LinkIdentity> DeviceLink::Identity()
{
    identityLocked();
    std::lock_guard lock(m_identityLock);
    return m_identity;
}

// "TL" offer of encryption, sent before anything else on a new TCP connection.
// Argument: "1.3" (the TLS version offered).  Reply: OK (the phone switches to TLS once the reply is
// out; both sides then run a TLS 1.3 handshake on the same socket, each presenting a self-signed
// certificate), or any error reply: a phone that speaks only the plain protocol, and the link stays plain.
int DeviceLink::offerEncryptionLocked(const QString& host)
{
    {
        std::lock_guard lock(m_state);
        m_peer = {};
    }
    const LinkIdentity& identity = identityLocked();
    if (!identity.IsValid()) {
        // Without a key of our own nothing can be encrypted; the pairing treats the phone as an old one.
        Log().Write(u"EncryptLink: no key of our own, the link stays plain"_s);
        return peerMatchesPinLocked(host) ? 0 : -1;
    }
    CallerState& state = mine();
    const int r = exchangeTcp(u"TL", u"1.3", false, state);
    if (r < 0) {
        Log().Write(u"EncryptLink: the offer got no reply"_s);
        return -1; // exchangeTcp closed the link
    }
    const bool accepted = IsSuccessReply(state.reply);
    state.reply.clear();
    if (!accepted) {
        Log().Write(u"EncryptLink: the phone at "_s + host + u" cannot encrypt the link"_s);
        return peerMatchesPinLocked(host) ? 0 : -1;
    }
    auto tls = std::make_unique<TlsChannel>(identity);
    // The handshake is part of connecting: it gets the connection's limit, not a reply's.
    setSocketLimit(m_socket.load(), m_connectLimit);
    if (!tls->Valid() || !tls->Handshake(m_socket.load())) {
        const QString why = tls->Error();
        m_lastErrorCode = EPROTO;
        Log().Write(u"EncryptLink: no encrypted link with "_s + host + u": "_s + why);
        notices().PostStatus(status::Info, 0, FormatText1(32000, why));
        closeLocked();
        return -1;
    }
    setSocketLimit(m_socket.load(), m_replyLimit);
    const QByteArray peerKey = tls->PeerPublicKey();
    m_tls = std::move(tls);
    {
        std::lock_guard lock(m_state);
        m_peer.encrypted = true;
        m_peer.publicKey = peerKey;
        m_peer.fingerprint = KeyFingerprint(peerKey);
        m_peer.code = VerificationCode(identity.publicKeyDer, peerKey);
    }
    Log().Write(u"EncryptLink: TLS 1.3 with "_s + host + u", phone key "_s + ShortFingerprint(KeyFingerprint(peerKey)));
    return peerMatchesPinLocked(host) ? 0 : -1;
}

LinkPeer DeviceLink::Peer() const
{
    std::lock_guard lock(m_state);
    return m_peer;
}

void DeviceLink::PinPeer(const LinkPeer& peer)
{
    std::lock_guard lock(m_state);
    m_pinned = peer;
}

void DeviceLink::ClearPin()
{
    std::lock_guard lock(m_state);
    m_pinned.reset();
}

bool DeviceLink::peerMatchesPinLocked(const QString& host)
{
    LinkPeer pinned, peer;
    {
        std::lock_guard lock(m_state);
        if (!m_pinned) return true;
        pinned = *m_pinned;
        peer = m_peer;
    }
    if (pinned.encrypted == peer.encrypted && pinned.fingerprint == peer.fingerprint) return true;
    m_lastErrorCode = EPERM;
    Log().Write(u"EncryptLink: the phone at "_s + host + u" is not the phone it was: "_s +
                (peer.encrypted ? u"key "_s + ShortFingerprint(peer.fingerprint) : u"no encryption"_s));
    closeLocked();
    return false;
}

void DeviceLink::Close()
{
    std::lock_guard lock(m_link);
    closeLocked();
}

void DeviceLink::closeLocked()
{
    {
        std::lock_guard guard(m_socketGuard);
        const int fd = m_socket.exchange(-1);
        m_tls.reset();
        if (fd >= 0) ::close(fd);
    }
    m_staleSocket = false;
    m_reconnectNeeded = true;
}

ssize_t DeviceLink::sendBytes(int fd, const char* data, size_t size)
{
    if (m_tls) return m_tls->Send(data, size);
    return ::send(fd, data, size, MSG_NOSIGNAL);
}

ssize_t DeviceLink::receiveBytes(int fd, char* data, size_t size)
{
    if (m_tls) return m_tls->Receive(data, size);
    return ::recv(fd, data, size, 0);
}

int DeviceLink::SendCommand(QStringView code, const QString& argument, bool rawReply)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    state.reply.resize(0); // empty, keeping the buffer for this reply
    state.rawReply.clear();
    if (m_bluetoothMode) return exchangeBluetooth(code.toString() + argument, rawReply, state);
    return exchangeTcp(code, argument, rawReply, state);
}

int DeviceLink::exchangeBluetooth(const QString& commandText, bool rawReply, CallerState& state)
{
    std::shared_ptr<BluetoothBinding> bluetooth;
    bool askPeer = false;
    {
        std::lock_guard lock(m_state);
        bluetooth = m_bluetooth;
        askPeer = m_bluetoothPeer.isEmpty();
    }
    if (!bluetooth || m_interrupted) return -1;
    if (askPeer) {
        const QString peer = bluetooth->ConnectedTo();
        if (!peer.isEmpty()) {
            {
                std::lock_guard lock(m_state);
                m_bluetoothPeer = peer;
            }
            notices().PostStatus(status::ConnectedBluetooth, 0, peer);
        }
    }
    if (rawReply) {
        state.rawReply = bluetooth->SendBinCommand(commandText);
        return state.rawReply.isEmpty() ? -1 : static_cast<int>(state.rawReply.size());
    }
    state.reply = bluetooth->SendCommand(commandText);
    return state.reply.isEmpty() ? -1 : static_cast<int>(state.reply.size());
}

bool DeviceLink::dropWaitingBytes(int fd)
{
    if (m_tls) {
        if (!m_tls->DropWaiting()) {
            m_lastErrorCode = errno;
            return false;
        }
        m_lookBeforeNext = false;
        return true;
    }
    for (char sink[512];;) {
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        m_lastErrorCode = n == 0 ? ECONNRESET : errno;
        return false;
    }
    m_lookBeforeNext = false;
    return true;
}

int DeviceLink::exchangeTcp(QStringView code, QStringView argument, bool rawReply, CallerState& state)
{
    QByteArray& frame = m_frameStorage;
    const bool encoded = EncodeCommandFrameInto(frame, code, argument);
    const int fd = m_socket.load();
    auto sendFailed = [&](int code) {
        m_lastErrorCode = code;
        Log().Write(u"send failed "_s + SystemErrorText(code));
        closeLocked();
        return -1;
    };
    if (!encoded) return sendFailed(EMSGSIZE);
    if (m_interrupted) return sendFailed(ECANCELED);
    if (fd < 0 || m_staleSocket) return sendFailed(ENOTCONN);

    // Bytes still waiting belong to no command of ours (the tail of a reply that overran its
    // frame): they are dropped, so that the reply read below is the answer to this command. They
    // are looked for after a reply that brought bytes past its frame or whose read stopped at the
    // frame's end, and after a quiet spell long
    // enough for a late tail to have come; between back-to-back exchanges a tail still on its way
    // would slip past the look anyway, and the extra receive was a third of the link's system calls.
    const Clock::time_point start = Clock::now();
    if (m_lookBeforeNext || start - m_lastReplyAt >= kQuietBeforeLook) {
        if (!dropWaitingBytes(fd)) return sendFailed(m_lastErrorCode);
    }

    // The socket blocks with the reply limit as its time-out, so that a reply that comes in one
    // piece costs one receive; a reply in pieces gets only what is left of the limit each time.
    const Clock::time_point deadline = start + m_replyLimit;
    if (m_socketLimit != m_replyLimit) setSocketLimit(fd, m_replyLimit);
    for (qsizetype sent = 0; sent < frame.size();) {
        const ssize_t n = sendBytes(fd, frame.constData() + sent, size_t(frame.size() - sent));
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return sendFailed(n == 0 || errno == EAGAIN ? ETIMEDOUT : errno);
    }
    if (frame.capacity() > kKeptReplyStorage) frame = QByteArray(); // a large command's buffer goes

    // A reply that fails to come in time, a closed connection or a receive error all end the
    // exchange with -1. The socket is closed as well: a reply that comes late would otherwise be
    // taken for the answer to the next command.
    ReplyFrameReader reader(std::move(m_replyStorage));
    int pieces = 0;
    for (; !reader.Complete(); ++pieces) {
        if (pieces > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                m_lastErrorCode = ETIMEDOUT;
                closeLocked();
                return -1;
            }
            setSocketLimit(fd, left);
        }
        const ssize_t n = receiveBytes(fd, reader.FreeSpace(), size_t(reader.FreeSize()));
        if (n > 0) {
            reader.Commit(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            m_lastErrorCode = n == 0 ? ECONNRESET : errno == EAGAIN ? ETIMEDOUT : errno;
            closeLocked();
            return -1;
        }
    }
    const qsizetype received = reader.FrameSize();
    // A read that filled the buffer or came in pieces stopped at the frame's end: bytes past it may wait.
    m_lookBeforeNext = reader.Received() > received || pieces > 1 || reader.FreeSize() == 0;
    m_lastReplyAt = Clock::now();
    if (state.reply.capacity() > kKeptReplyStorage / 2) state.reply = QString(); // let a large one go
    reader.BodyTextInto(state.reply);
    if (rawReply) state.rawReply = reader.Body().left(state.reply.size() * 2);
    // The buffer of a short reply serves the next one; a large one is let go.
    if (reader.Received() <= kKeptReplyStorage) m_replyStorage = reader.TakeStorage();
    return static_cast<int>(received);
}

bool DeviceLink::TakeQueued()
{
    CallerState& state = mine();
    if (state.batch.empty()) return false;
    state.reply = std::move(state.batch.front());
    state.batch.pop_front();
    return true;
}

void DeviceLink::SplitBatch()
{
    CallerState& state = mine();
    if (FindBatchSeparator(state.reply) < 0) return;
    for (QString& record : SplitBatchRecords(state.reply))
        state.batch.push_back(std::move(record));
    TakeQueued();
}

QString DeviceLink::Reply() const
{
    return mine().reply;
}

QByteArray DeviceLink::RawReply() const
{
    return mine().rawReply;
}

QString DeviceLink::LastErrorText() const
{
    return mine().errorText;
}

int DeviceLink::QueuedRecords() const
{
    return static_cast<int>(mine().batch.size());
}

ContactFields DeviceLink::CurrentContact() const
{
    return mine().contact;
}

MessageFields DeviceLink::CurrentMessage() const
{
    return mine().message;
}

int DeviceLink::CreatedFolderId() const
{
    return mine().createdFolderId;
}

QString DeviceLink::CreatedEntryId() const
{
    return mine().createdEntryId;
}

WireDate DeviceLink::SentDate() const
{
    return mine().sentDate;
}

bool DeviceLink::SentDateValid() const
{
    return mine().sentDateValid;
}

QString DeviceLink::AppVersion() const
{
    std::lock_guard lock(m_state);
    return m_appVersion;
}

QString DeviceLink::ProtocolVersion() const
{
    std::lock_guard lock(m_state);
    return m_protocolVersion;
}

DeviceLink& deviceLink()
{
    static DeviceLink link;
    return link;
}

} // namespace tv
