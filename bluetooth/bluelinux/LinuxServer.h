#pragma once
// The BlueZ back end's server: the RFCOMM service (through a listener), the phone's connection, and
// the exchange of one command frame for one reply frame.
//
// Threads: the exports run on the caller's thread; the listener and the phone's socket live on the
// server's link thread, which runs an event loop from Create to Stop. The exchange hands the frame
// to the link thread and waits for the reply event; the link thread assembles the reply and sets it.
// A reply has 10 s (none for SendSMS, "3 ", which answers only once the phone has sent the message);
// bytes that come while no exchange waits are dropped, so a late reply never answers the next one.
// Stop may come while an exchange waits: it releases the exchange, waits until it has left, closes
// the service and ends the link thread.

#include "bluetooth/bluelinux/RfcommListener.h"
#include "bluetooth/common/BlueFrame.h"
#include "bluetooth/common/ManualEvent.h"
#include "bluetooth/common/ServerBase.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QThread;

namespace blue {

class LinuxServer : public ServerBase {
public:
    static constexpr std::chrono::milliseconds kReplyLimit{10000};

    explicit LinuxServer(ListenerFactory makeListener);
    ~LinuxServer();

    // 0, or -1 when the service cannot be offered (the reason in LastError).
    int Create(bool logging, const QString& logFolder, const void* libraryFunction);
    void Stop();

    // Tests shorten the reply limit.
    void SetReplyLimit(std::chrono::milliseconds limit) { m_replyLimit = limit; }

private:
    // On the link thread.
    void phoneConnected(QIODevice* socket, const QString& address);
    void phoneGone(QIODevice* socket);
    void readPhone();
    void write(const QByteArray& frame, quint64 exchange);
    void closeLink();

    bool exchange(const QString& command, QByteArray& payload) override;
    void endThread();

    ListenerFactory m_makeListener;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on the link thread
    std::unique_ptr<RfcommListener> m_listener;
    QPointer<QIODevice> m_socket;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    ManualEvent m_replyEvent;
    std::chrono::milliseconds m_replyLimit = kReplyLimit;

    // Under m_lock, with the peer and the last error:
    bool m_awaiting = false;   // an exchange waits for a reply
    quint64 m_exchangeId = 0;  // the exchange whose frame may still be written
    FrameReader m_assembly;
    QByteArray m_reply;
    bool m_replyComplete = false;

    std::mutex m_exchange; // one exchange at a time; Stop waits for it
};

} // namespace blue
