/*
 * Runs the Widcomm back end. Create builds and commits the service record, sets security, and
 * opens an RFCOMM server port with this object as its callbacks; Close tears these down. Replies
 * arrive on the kit's thread through OnDataReceived, which feeds a FrameReader under m_lock and
 * sets m_replyEvent once a frame is complete or broken. OnEventReceived tracks the connection and
 * peer address and sets the same event when the link breaks. exchange, serialised by m_exchange,
 * writes one command frame and waits on that event with no time limit, and Close sets m_stopping
 * and the event to release it.
 */
#include "bluetooth/bluewave/WaveServer.h"

#include "bluetooth/common/DriverSide.h"
#include "core/RecordText.h"
#include "bluetooth/include/BlueDriver.h"

using namespace Qt::StringLiterals;

namespace blue {

namespace {

// The names of the port's event bits, in the order the log lists them.
constexpr std::pair<std::uint32_t, const char*> kEventNames[] = {
    {0x1, "RXCHAR "}, {0x2, "RXFLAG "},   {0x4, "TXEMPTY "},    {0x8, "CTS "},       {0x10, "DSR "},
    {0x20, "RLSD "},  {0x40, "BREAK "},   {0x80, "ERR "},       {0x100, "RING "},    {0x400, "CTSS "},
    {0x800, "DSRS "}, {0x1000, "RLSDS "}, {0x2000, "OVERRUN "}, {0x4000, "TXCHAR "}, {0x200, "CONNECTED "},
};

QString FormatAddress(const BdAddress& a)
{
    // Lower-case hex without zero padding: bytes 00 1A 7D DA 71 13 become "0:1a:7d:da:71:13".
    return QString::asprintf("%x:%x:%x:%x:%x:%x", a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // namespace

WaveServer::WaveServer(std::unique_ptr<WidcommKit> kit)
    : ServerBase(QStringLiteral("bluewave.txt")), m_kit(std::move(kit))
{}

WaveServer::~WaveServer()
{
    Close();
}

// Returns -1 when the record fails, -2 when security fails and -3 when the port fails.
int WaveServer::Create(bool logging, const QString& logFolder, const void* libraryFunction)
{
    openLog(logging, logFolder, libraryFunction);
    if (m_open) Close();
    m_stopping = false;

    if (!createServiceRecord()) return -1;
    if (!m_rfcommIf->SetSecurityLevelNone(QString::fromLatin1(kServiceName), true)) {
        setError(u"Error setting security level"_s);
        return -2;
    }
    // Reset before the port opens, so a leftover set cannot answer the first exchange.
    m_replyEvent.Reset();
    // With this object as the port's callbacks, events may arrive as soon as OpenServer succeeds,
    // before m_open is set.
    m_rfcommPort = m_kit->MakeRfcommPort(*this);
    if (const int code = m_rfcommPort->OpenServer(m_rfcommIf->Scn(), kMaxFrameSize); code != 0) {
        setError(u"Cannot open the RFCOMM port, error code %1"_s.arg(code));
        m_rfcommPort.reset();
        return -3;
    }
    m_open = true;
    // Here m_port is the RFCOMM channel.
    m_port = m_rfcommIf->Scn();
    log(u"BT CreateServer OK:"_s + QString::number(m_port));
    return 0;
}

bool WaveServer::createServiceRecord()
{
    log(u"BT DoCreateServiceRecord"_s);
    // Each Create makes a fresh interface and SDP service, which replace those of the previous
    // run.
    m_rfcommIf = m_kit->MakeRfcommIf();
    if (!m_rfcommIf->AssignScnValue(kServiceUuid, 0, QString())) {
        setError(u"ERROR - SCN assignment failed"_s);
        return false;
    }
    m_sdp = m_kit->MakeSdpService();
    const int scn = m_rfcommIf->Scn();
    // The first step that fails names itself.
    const std::pair<const char*, std::function<int()>> steps[] = {
        {"AddServiceClassIdList", [&] { return m_sdp->AddServiceClassIdList(kServiceUuid); }},
        {"AddServiceName", [&] { return m_sdp->AddServiceName(kServiceName); }},
        {"AddRFCommProtocolDescriptor", [&] { return m_sdp->AddRFCommProtocolDescriptor(scn); }},
        {"MakePublicBrowseable", [&] { return m_sdp->MakePublicBrowseable(); }},
        {"CommitRecord", [&] { return m_sdp->CommitRecord(); }},
    };
    // Steps run in order and stop at the first nonzero code, giving errors such as
    // "AddServiceName() failed, error code 9".
    for (const auto& [name, step] : steps) {
        if (const int code = step(); code != 0) {
            setError(u"%1() failed, error code %2"_s.arg(QLatin1StringView(name)).arg(code));
            return false;
        }
    }
    log(u"BT DoCreateServiceRecord OK"_s);
    return true;
}

int WaveServer::Close()
{
    // Not open returns 0, so repeated Close calls and the destructor after a Close do nothing.
    if (!m_open) return 0;
    // Release an exchange that waits for a reply, then wait until it has left.
    m_stopping = true;
    m_replyEvent.Set();
    // The lock is held to the end of Close, so no exchange runs during teardown.
    std::lock_guard wait(m_exchange);
    m_open = false;
    m_connected = false;
    m_sendBuffer.clear();
    const int code = m_rfcommPort->Close();
    {
        std::lock_guard lock(m_lock);
        m_assembly.Reset();
        m_reply.clear();
        m_replyComplete = false;
        m_peer.clear();
    }
    // On a close failure m_open is already false, but m_rfcommPort and m_sdp are kept.
    if (code != 0 && code != KitRfcommPort::kNotOpened) {
        setError(u"Chat Port close failed,error code %1"_s.arg(code));
        return -1;
    }
    m_rfcommPort.reset();
    // Withdraws the record.
    m_sdp.reset();
    return 0;
}

// Runs on the kit's thread. Both bits can come in one call, and the break is handled before the
// connect.
void WaveServer::OnEventReceived(std::uint32_t events)
{
    if (events & port_event::ConnectionError) {
        {
            std::lock_guard lock(m_lock);
            // A phone we hung up on keeps the reason we did.
            if (!m_droppedPhone.exchange(false)) m_lastError = u"Disconnected"_s;
            m_peer.clear();
        }
        m_connected = false;
        // Wakes a waiting exchange, which then finds no complete reply and fails.
        m_replyEvent.Set();
    }
    if (events & port_event::Connected) {
        m_connected = true;
        BdAddress address{};
        if (m_rfcommPort->IsConnected(&address)) {
            std::lock_guard lock(m_lock);
            m_peer = FormatAddress(address);
        }
    }
    // Event names are built only when logging.
    if (!m_logging) return;
    QString line = u"Event received: "_s;
    for (const auto& [bit, name] : kEventNames)
        if (events & bit) line += QLatin1StringView(name);
    log(line);
}

void WaveServer::OnDataReceived(const char* bytes, qsizetype size)
{
    FrameReader::State state;
    {
        std::lock_guard lock(m_lock);
        // A chunk after a complete frame starts the next one; after a broken one nothing counts
        // until the next exchange.
        if (m_assembly.Current() == FrameReader::State::Complete) m_assembly.Reset();
        // Expected() is negative until the header is parsed, so the expected size is logged once
        // per frame.
        const bool hadHeader = m_assembly.Expected() >= 0;
        const qsizetype used = m_assembly.Append(bytes, size);
        state = m_assembly.Current();
        if (!hadHeader && m_assembly.Expected() >= 0)
            log(u"BT Excepted bytes:"_s + QString::number(m_assembly.Expected()));
        // Bytes past a complete frame are not used and are only reported in the log.
        if (used < size && state == FrameReader::State::Complete) log(u"OVERFLOW!!!"_s);
        log(u"BT Recv bytes:"_s + QString::number(size));
        if (state == FrameReader::State::Complete) {
            m_reply = m_assembly.Body();
            m_replyComplete = true;
        }
    }
    // The phone is hung up outside m_lock. A broken state persists until the next exchange resets
    // it, since only Complete resets above.
    if (state == FrameReader::State::Broken) {
        setError(u"The phone sent a frame with a bad header"_s);
        log(u"BT bad frame header"_s);
        // Nothing after a lying header can be trusted: the phone may connect again.
        m_droppedPhone = true;
        m_rfcommPort->HangUp();
    }
    // A broken frame also wakes the exchange; m_replyComplete stays false, so it fails.
    if (state != FrameReader::State::NeedMore) m_replyEvent.Set();
}

bool WaveServer::exchange(const QString& command, QByteArray& payload)
{
    std::lock_guard one(m_exchange);
    if (!m_open || m_stopping || !m_connected) {
        setError(u"Disconnected cannot send"_s);
        return false;
    }
    m_sendBuffer = EncodeTextFrame(command);
    log(u"BT Send:"_s + tv::LogExcerpt(command));
    m_replyEvent.Reset();
    // Close or a lost link may have set the event just before the reset: it would never come again.
    if (m_stopping || !m_connected) {
        setError(u"Disconnected cannot send"_s);
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        m_assembly.Reset();
        m_reply.clear();
        m_replyComplete = false;
    }
    int written = 0;
    const int size = int(m_sendBuffer.size());
    const int code = m_rfcommPort->Write(m_sendBuffer.constData(), size, &written);
    // A short write is only logged; the return code alone decides failure.
    if (written < size)
        log(u"BT skickade inte all data!!!:"_s + QString::number(written) + u" "_s + QString::number(size));
    if (code != 0) {
        const QString text = u"Write failed, with code %1"_s.arg(code);
        setError(text);
        log(text);
        return false;
    }
    // No time limit: only a reply, a broken frame, a lost link or Close wakes this wait.
    m_replyEvent.Wait();
    if (m_stopping) return false;
    // The kit's thread writes m_reply, so it is read under m_lock.
    std::lock_guard lock(m_lock);
    if (!m_replyComplete) return false;
    payload = m_reply;
    return true;
}

} // namespace blue
