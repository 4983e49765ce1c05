#pragma once
// The Widcomm back end's server: the published service record (SDP), the RFCOMM port listening on
// its channel, and the assembly of reply frames from the chunks the kit delivers.
//
// Threads: the exports run on the caller's thread; the kit calls OnDataReceived and OnEventReceived
// on its own thread. They meet at the reply event: the callbacks complete the reply and set it, the
// exchange resets it before writing and reads the reply after it. The exchange waits without time
// limit (a lost connection or Close releases it). Close may come while an exchange waits: it
// releases the exchange, waits until it has left, and closes the port, after which no callback runs.

#include "bluetooth/bluewave/WidcommKit.h"
#include "bluetooth/common/BlueFrame.h"
#include "bluetooth/common/ManualEvent.h"
#include "bluetooth/common/ServerBase.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

namespace blue {

class WaveServer : public ServerBase, public KitPortCallbacks {
public:
    static constexpr int kMaxFrameSize = 127;

    explicit WaveServer(std::unique_ptr<WidcommKit> kit);
    ~WaveServer() override;

    // 0, -1 (service record not created), -2 (security level not set), -3 (port not opened).
    int Create(bool logging, const QString& logFolder, const void* libraryFunction);
    // 0, or -1 when the port would not close (the record then stays published).
    int Close();

    void OnDataReceived(const char* bytes, qsizetype size) override;
    void OnEventReceived(std::uint32_t events) override;

private:
    bool createServiceRecord();
    bool exchange(const QString& command, QByteArray& payload) override;

    std::unique_ptr<WidcommKit> m_kit;
    std::unique_ptr<KitRfcommIf> m_rfcommIf;
    std::unique_ptr<KitSdpService> m_sdp;
    std::unique_ptr<KitRfcommPort> m_rfcommPort;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_droppedPhone{false}; // hung up on after a bad header
    ManualEvent m_replyEvent;
    QByteArray m_sendBuffer;

    // Under m_lock, with the remote address and the last error:
    FrameReader m_assembly;
    QByteArray m_reply; // the body of the last complete frame
    bool m_replyComplete = false;

    std::mutex m_exchange; // one exchange at a time; Close waits for it
};

} // namespace blue
