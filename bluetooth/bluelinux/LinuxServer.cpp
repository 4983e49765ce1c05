/*
 * Runs the Bluetooth server on its own link thread. Create starts that thread with a context
 * object and blocks until the listener is built and listening there. Stop releases any waiting
 * exchange, waits for it, closes socket and listener on the link thread and joins it. An exchange
 * on the caller's thread encodes the frame, queues write onto the link thread tagged with an
 * exchange id, and waits on m_replyEvent. readPhone assembles the reply under m_lock and sets the
 * event once the frame is complete or broken; phoneGone sets it when the link is lost.
 */
#include "bluetooth/bluelinux/LinuxServer.h"

#include "bluetooth/common/DriverSide.h"
#include "core/RecordText.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace blue {

LinuxServer::LinuxServer(ListenerFactory makeListener)
    : ServerBase(QStringLiteral("bluelinux.txt")), m_makeListener(std::move(makeListener))
{}

LinuxServer::~LinuxServer()
{
    Stop();
}

int LinuxServer::Create(bool logging, const QString& logFolder, const void* libraryFunction)
{
    openLog(logging, logFolder, libraryFunction);
    log(u"BT CreateServer"_s);
    // A second Create without Stop first tears down the running server.
    if (m_running) Stop();
    // Clears the flag an earlier Stop left, which would otherwise refuse every exchange.
    m_stopping = false;

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(u"bluelinux"_s);
    // Everything connected with m_context as receiver runs on the link thread; QThread::finished
    // deletes it there.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();

    bool listening = false;
    QString error;
    // Blocking: listening and error are captured by reference and are set when this returns, and
    // the listener is created on the link thread so its sockets belong to that thread.
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_listener = m_makeListener();
            QObject::connect(
                m_listener.get(), &RfcommListener::PhoneConnected, m_context,
                [this](QIODevice* socket, const QString& address) { phoneConnected(socket, address); });
            QObject::connect(m_listener.get(), &RfcommListener::PhoneGone, m_context,
                             [this](QIODevice* socket) { phoneGone(socket); });
            listening = m_listener->Listen(&error);
            if (listening) m_port = m_listener->Port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        setError(error);
        log(u"BT CreateServer failed: "_s + error);
        // Closes whatever the listener opened and joins the thread; m_running stays false.
        endThread();
        return -1;
    }
    m_running = true;
    log(u"BT CreateServer OK:"_s + QString::number(m_port));
    return 0;
}

void LinuxServer::Stop()
{
    if (!m_running) return;
    log(u"BT StopServer"_s);
    // Release an exchange that waits for a reply (even one without limit), then wait for it.
    m_stopping = true;
    m_replyEvent.Set();
    // Taking the exchange mutex waits until an exchange in progress has returned; woken by the
    // event, it sees m_stopping and returns false.
    std::lock_guard wait(m_exchange);
    endThread();
    m_connected = false;
    m_running = false;
    {
        std::lock_guard lock(m_lock);
        m_peer.clear();
    }
    log(u"BT StopServer ut"_s);
}

void LinuxServer::endThread()
{
    if (!m_thread) return;
    // Socket and listener belong to the link thread, so they are closed there before its loop
    // quits.
    QMetaObject::invokeMethod(
        m_context, [this] { closeLink(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_context = nullptr;
}

void LinuxServer::closeLink()
{
    if (QIODevice* socket = m_socket) {
        m_socket = nullptr;
        // Dropping all its connections first keeps readPhone and phoneGone from running on a
        // socket being deleted.
        socket->disconnect();
        socket->close();
        delete socket;
    }
    if (m_listener) {
        m_listener->disconnect(m_context);
        m_listener->Close();
        m_listener.reset();
    }
}

void LinuxServer::phoneConnected(QIODevice* socket, const QString& address)
{
    if (m_socket) {
        // One phone at a time.
        log(u"BT second phone turned away: "_s + address);
        socket->close();
        socket->deleteLater();
        return;
    }
    m_socket = socket;
    QObject::connect(socket, &QIODevice::readyRead, m_context, [this] { readPhone(); });
    {
        std::lock_guard lock(m_lock);
        m_peer = address;
    }
    m_connected = true;
    log(u"BT Connected:"_s + address);
}

void LinuxServer::phoneGone(QIODevice* socket)
{
    // Ignores the second report for the same socket and sockets that were turned away.
    if (socket != m_socket) return;
    m_socket = nullptr;
    socket->disconnect(m_context);
    socket->deleteLater();
    m_connected = false;
    {
        std::lock_guard lock(m_lock);
        m_peer.clear();
        // Only a waiting exchange gets the error; it finds no complete reply and returns false.
        if (m_awaiting) m_lastError = u"Disconnected"_s;
    }
    log(u"BT Disconnected"_s);
    m_replyEvent.Set();
}

void LinuxServer::readPhone()
{
    if (!m_socket) return;
    // Bytes are read even when nobody waits, so late replies are drained rather than piling up.
    const QByteArray bytes = m_socket->readAll();
    FrameReader::State state;
    {
        std::lock_guard lock(m_lock);
        // Nobody asked: a reply that came after its time.
        if (!m_awaiting) return;
        // Bytes accumulate across readyRead calls until the reader reports a whole frame or a bad
        // header.
        m_assembly.Append(bytes.constData(), bytes.size());
        state = m_assembly.Current();
        if (state == FrameReader::State::Complete) {
            m_reply = m_assembly.Body();
            m_replyComplete = true;
            m_awaiting = false;
        } else if (state == FrameReader::State::Broken) {
            m_lastError = u"The phone sent a frame with a bad header"_s;
            m_awaiting = false;
        }
    }
    if (state == FrameReader::State::NeedMore) return;
    if (state == FrameReader::State::Broken) {
        log(u"BT bad frame header"_s);
        // Nothing after a lying header can be trusted: the phone may connect again.
        QIODevice* socket = m_socket;
        // phoneGone clears m_socket and wakes the exchange; the local copy is still closed before
        // its deferred deletion.
        phoneGone(socket);
        socket->close();
    }
    m_replyEvent.Set();
}

void LinuxServer::write(const QByteArray& frame, quint64 exchange)
{
    {
        std::lock_guard lock(m_lock);
        // The exchange gave up before its frame got here.
        if (exchange != m_exchangeId) return;
    }
    if (m_socket) {
        // Bytes that came before this command answer none of ours (a reply after its time):
        // readPhone drops them while nobody waits. A phone that never stops talking gets a bound.
        for (int round = 0; round < 16 && m_socket->waitForReadyRead(0); ++round) {
        }
        m_socket->readAll();
    }
    {
        std::lock_guard lock(m_lock);
        // Set after the drain and before the write, so the reply arriving through readPhone is
        // accepted.
        m_awaiting = true;
    }
    if (m_socket && m_socket->write(frame) == frame.size()) return;
    const QString text = u"Write failed, with code %1"_s.arg(-1);
    {
        std::lock_guard lock(m_lock);
        m_lastError = text;
        m_awaiting = false;
    }
    log(text);
    m_replyEvent.Set();
}

bool LinuxServer::exchange(const QString& command, QByteArray& payload)
{
    // Also the mutex Stop takes to wait for this exchange.
    std::lock_guard one(m_exchange);
    if (!m_running || m_stopping || !m_connected) {
        setError(u"Disconnected cannot send"_s);
        return false;
    }
    const QByteArray frame = EncodeTextFrame(command);
    log(u"BT Send:"_s + tv::LogExcerpt(command));
    // Reset before the frame is queued, so a Set from an earlier exchange cannot satisfy this
    // wait.
    m_replyEvent.Reset();
    // Stop or a lost link may have set the event just before the reset: it would never come again.
    if (m_stopping || !m_connected) {
        setError(u"Disconnected cannot send"_s);
        return false;
    }
    quint64 id = 0;
    {
        std::lock_guard lock(m_lock);
        m_assembly.Reset();
        m_reply.clear();
        m_replyComplete = false;
        // write compares this id, so a frame still queued after its exchange gave up is never
        // sent.
        id = ++m_exchangeId;
    }
    QMetaObject::invokeMethod(
        m_context, [this, frame, id] { write(frame, id); }, Qt::QueuedConnection);
    // SendSMS answers only once the phone has sent the message.
    const bool unlimited = command.startsWith(u"3 "_s);
    // Even the unlimited wait ends on Stop, a lost link, a broken frame or a failed write, since
    // each sets the event.
    const bool answered = unlimited ? (m_replyEvent.Wait(), true) : m_replyEvent.WaitFor(m_replyLimit);
    std::lock_guard lock(m_lock);
    m_awaiting = false;
    // Moving the id on after the wait makes a still-queued write drop its frame, and clearing
    // m_awaiting makes readPhone drop a late reply.
    ++m_exchangeId;
    if (m_stopping) return false;
    if (!answered) {
        m_lastError = u"No reply within %1 ms"_s.arg(m_replyLimit.count());
        if (m_logging) m_log.Write(u"BT Send Recv timeout:"_s);
        return false;
    }
    // Woken without a complete reply: the reason is already in m_lastError.
    if (!m_replyComplete) return false;
    payload = m_reply;
    return true;
}

} // namespace blue
