#pragma once
// The BlueSoleil back end's server: the registered serial-port service, its COM port, and the
// receiver thread that reads one reply frame per request.
//
// Threads: the exports run on the caller's thread; the receiver thread reads frames. They hand over
// through the request and done events. Stop may come while an exchange waits: it wakes the
// exchange, waits until it has left, and joins the receiver thread.

#include "bluetooth/bluetide/SoleilKit.h"
#include "bluetooth/common/ManualEvent.h"
#include "bluetooth/common/ServerBase.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace blue {

class SoleilServer : public ServerBase {
public:
    static constexpr std::chrono::milliseconds kReplyLimit{10000};

    explicit SoleilServer(std::unique_ptr<SoleilKit> kit);
    ~SoleilServer();

    int Create(bool logging, const QString& logFolder, const void* libraryFunction);
    void Stop();

    // Tests shorten the reply limit.
    void SetReplyLimit(std::chrono::milliseconds limit) { m_replyLimit = limit; }

private:
    bool exchange(const QString& command, QByteArray& payload) override;
    void startReceiver();
    void endReceiver();
    void receive();
    int readFrame();
    void connectionIndication();

    std::unique_ptr<SoleilKit> m_kit;
    std::unique_ptr<ComPort> m_comPort;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_receiverQuit{false};
    std::uint32_t m_service = 0;
    bool m_initialised = false;
    ManualEvent m_request;
    ManualEvent m_done;
    std::thread m_receiver;
    QByteArray m_reply; // written by the receiver between request and done
    std::atomic<int> m_replyLength{0};
    std::mutex m_exchange; // one exchange at a time; Stop waits for it
    std::chrono::milliseconds m_replyLimit = kReplyLimit;
};

} // namespace blue
