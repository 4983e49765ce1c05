/*
 * Runs the BlueSoleil back end. Create initialises the kit once, registers the serial-port
 * service, opens its COM port and starts a receiver thread, and Stop undoes these steps. Each
 * exchange writes one command frame, sets the request event and waits on the done event. The
 * receiver reads exactly one reply frame into m_reply per request and publishes its length in
 * m_replyLength. Connection state comes only from the kit's indication, which toggles m_connected.
 * m_exchange serialises exchanges, and Stop takes it so that it waits for a running exchange
 * before it joins the receiver.
 */
#include "bluetooth/bluetide/SoleilServer.h"

#include "bluetooth/common/BlueFrame.h"
#include "bluetooth/common/DriverSide.h"
#include "core/RecordText.h"
#include "bluetooth/include/BlueDriver.h"

using namespace Qt::StringLiterals;

namespace blue {

SoleilServer::SoleilServer(std::unique_ptr<SoleilKit> kit)
    : ServerBase(QStringLiteral("bluetide.txt")), m_kit(std::move(kit))
{}

SoleilServer::~SoleilServer()
{
    Stop();
}

// Logging is forced on. A running server is stopped first, so a second Create restarts the
// service.
int SoleilServer::Create(bool logging, const QString& logFolder, const void* libraryFunction)
{
    // This back end always logs, whatever the flag says.
    openLog(true, logFolder, libraryFunction);
    m_log.Write(u"BT CreateServer"_s);
    if (m_running) Stop();
    m_stopping = false;

    if (!m_initialised) {
        // Init is tried only when the stack's server is not reported running. A failure returns -1
        // and leaves m_initialised false, so the next Create tries again.
        if (m_kit->IsServerConnected() != 1 && m_kit->Init() != 0) {
            setError(u"Fail to connect to BlueSoleil Server."_s);
            return -1;
        }
        m_initialised = true;
    }

    SppServiceRecord record;
    record.serviceUuid = kServiceUuid;
    record.serviceName = QByteArray(kServiceName).left(79);
    record.comPortIndex = m_kit->GetAvailableExtSPPCOMPort(1);
    m_service = m_kit->RegisterAppExtSPPService(record);
    if (m_service == 0) {
        setError(u"The stack did not register the service"_s);
        return -1;
    }
    // Both events are reset before the receiver starts. A request left set by an earlier
    // endReceiver would otherwise start a read at once, and a leftover done would answer the first
    // exchange with no reply.
    m_request.Reset();
    m_done.Reset();
    m_kit->RegisterConnectionCallback([this] { connectionIndication(); });
    m_kit->SetStatusInfoFlag(2);
    m_kit->RegisterStatusCallback([this] { m_log.Write(u"BT BsStatusCBKFuc()"_s); });

    // m_port holds the COM port index, not the RFCOMM channel that the stack filled into the
    // record.
    m_port = record.comPortIndex;
    m_comPort = m_kit->OpenPort(m_port);
    // When the port cannot be opened, the service is withdrawn again and m_running stays false, so
    // a later Stop returns early.
    if (!m_comPort) {
        setError(u"Cannot open COM%1"_s.arg(m_port.load()));
        m_kit->UnregisterAppExtSPPService(m_service);
        m_service = 0;
        return -1;
    }
    m_running = true;
    startReceiver();
    m_log.Write(u"BT CreateServer UT"_s);
    return 0;
}

// Runs on whichever thread the kit calls from. The flag is only correct while indications arrive
// exactly once per change: starting false, a connect makes it true and a hang-up makes it false.
void SoleilServer::connectionIndication()
{
    // Each indication flips the flag, as the stack reports every change once.
    const bool now = !m_connected.load();
    m_connected = now;
    m_log.Write(u"BT AppInquiryResultInd()"_s);
    m_log.Write(now ? u"BT AppInquiryResultInd() == TRUE"_s : u"BT AppInquiryResultInd() == FALSE"_s);
}

void SoleilServer::Stop()
{
    m_log.Write(u"BT StopServer"_s);
    // Not running means nothing to undo, so a second Stop and the destructor after a Stop only
    // log.
    if (!m_running) return;
    m_log.Write(u"BT StopServer ShuttingDown"_s);
    m_stopping = true;
    // Wake an exchange that waits for a reply (even one without time limit), then wait for it.
    m_comPort->Cancel();
    m_done.Set();
    {
        // Holding m_exchange while joining means no exchange still uses m_comPort when it is reset
        // below, and none can restart the receiver.
        std::lock_guard wait(m_exchange);
        endReceiver();
    }
    // The callbacks are cleared so the kit stops calling into this object.
    m_kit->RegisterStatusCallback({});
    m_comPort.reset();
    if (m_service) m_kit->UnregisterAppExtSPPService(m_service);
    m_kit->RegisterConnectionCallback({});
    m_service = 0;
    // Clearing m_connected lets the next Create start from the disconnected state that the toggle
    // assumes.
    m_connected = false;
    m_running = false;
    m_log.Write(u"BT StopServer ut"_s);
}

// Resume undoes a Cancel left by endReceiver or Stop; without it the new thread's reads would
// return 0 at once.
void SoleilServer::startReceiver()
{
    m_receiverQuit = false;
    m_comPort->Resume();
    m_receiver = std::thread([this] { receive(); });
}

// The quit flag is set before Cancel and Set, so the thread sees it whether it wakes from Read or
// from Wait. This is a no-op when no thread runs.
void SoleilServer::endReceiver()
{
    if (!m_receiver.joinable()) return;
    m_receiverQuit = true;
    m_comPort->Cancel();
    m_request.Set();
    m_receiver.join();
}

void SoleilServer::receive()
{
    for (;;) {
        m_request.Wait();
        if (m_receiverQuit) return;
        const int length = readFrame();
        // Ended while reading: the request that woke us is the order to end, not one to reset.
        if (m_receiverQuit) return;
        m_replyLength = length;
        // The request is reset before done is set. Otherwise a reset after done could erase the
        // next request, which the exchange sets once it wakes.
        m_request.Reset();
        m_done.Set();
    }
}

// Each read is capped by the 4096-byte chunk and by reader.Missing(). A read of 0 or less (phone
// gone or Cancel) gives -1. A broken header hangs up the phone and also gives -1. Otherwise the
// body length is returned, which can be 0.
int SoleilServer::readFrame()
{
    m_log.Write(u"BT ReceiveBuffered() IN"_s, false);
    m_reply.clear();
    FrameReader reader;
    char chunk[4096];
    while (reader.Current() == FrameReader::State::NeedMore) {
        const qsizetype n = m_comPort->Read(chunk, std::min<qsizetype>(sizeof chunk, reader.Missing()));
        if (n <= 0) return -1;
        reader.Append(chunk, n);
    }
    if (reader.Current() == FrameReader::State::Broken) {
        setError(u"The phone sent a frame with a bad header"_s);
        m_log.Write(u"BT bad frame header"_s);
        m_comPort->HangUp();
        return -1;
    }
    m_reply = reader.Body();
    m_log.Write(u"BT ReceiveBuffered() UT"_s, false);
    return int(m_reply.size());
}

bool SoleilServer::exchange(const QString& command, QByteArray& payload)
{
    std::lock_guard one(m_exchange);
    // Refuses at once unless the server is running, not stopping and has a connected phone.
    if (!m_running || m_stopping || !m_connected) {
        setError(u"Disconnected cannot send"_s);
        return false;
    }
    const QByteArray frame = EncodeTextFrame(command);
    m_log.Write(u"BT Send:"_s + tv::LogExcerpt(command), false);
    // Bytes nobody asked for (a reply that came after its time) must not answer this command.
    m_comPort->Discard();
    if (!m_comPort->Write(frame)) {
        const QString text = u"Write failed, with code %1"_s.arg(-1);
        setError(text);
        m_log.Write(text);
        return false;
    }
    // done is reset before request is set, so only the reply to this command can set it.
    m_done.Reset();
    m_request.Set();
    // SendSMS answers only once the phone has sent the message.
    const bool unlimited = command.startsWith(u"3 "_s);
    const bool answered = unlimited ? (m_done.Wait(), true) : m_done.WaitFor(m_replyLimit);
    // Stop also sets done, so the stopping check comes first and a shutdown is not reported as a
    // timeout.
    if (m_stopping) return false;
    // On timeout the receiver is still blocked reading the late reply. endReceiver cancels and
    // joins it, the request is cleared so the new thread waits, and startReceiver resumes the
    // port. The late bytes are then dropped by the next Discard.
    if (!answered) {
        m_replyLength = 0;
        m_log.Write(u"BT Send Recv timeout:"_s);
        setError(u"No reply within %1 ms"_s.arg(m_replyLimit.count()));
        endReceiver();
        m_request.Reset();
        startReceiver();
        return false;
    }
    // A failed read, a broken frame and an empty body all fail here, and payload is left as it
    // was.
    if (m_replyLength <= 0) return false;
    payload = m_reply;
    return true;
}

} // namespace blue
