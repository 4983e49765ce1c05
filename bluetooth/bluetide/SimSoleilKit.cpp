// The simulated BlueSoleil kit: installed when TELLVANE_SIM_BLUESOLEIL names a local socket path;
// the registered service listens there and the COM port reads and writes the phone's stream.
#include "bluetooth/bluetide/SoleilKit.h"
#include "bluetooth/common/SimRadio.h"

#include <mutex>

namespace blue {

namespace {

// Read on every call rather than cached, so Init, registration and Installed each see the
// environment as it is at that moment.
QString KitPath()
{
    return qEnvironmentVariable("TELLVANE_SIM_BLUESOLEIL");
}

// Forwards each port call to the kit's one SimRadio by reference, so the port must not outlive the
// kit that opened it; HangUp drops only the connected phone.
class SimComPort : public ComPort {
public:
    explicit SimComPort(SimRadio& radio) : m_radio(radio) {}
    qsizetype Read(char* into, qsizetype max) override { return m_radio.Read(into, max); }
    bool Write(const QByteArray& bytes) override { return m_radio.Write(bytes); }
    void Cancel() override { m_radio.Cancel(); }
    void Resume() override { m_radio.Resume(); }
    void Discard() override { m_radio.Discard(); }
    void HangUp() override { m_radio.DropPhone(); }

private:
    SimRadio& m_radio;
};

class SimSoleilKit : public SoleilKit {
public:
    // Pull mode keeps the phone's bytes in the radio until Read asks for them. The event callback
    // copies the indication under m_lock and calls the copy outside it, so a concurrent
    // RegisterConnectionCallback, such as Stop clearing it, never runs while the lock is held.
    SimSoleilKit()
        : m_radio(SimRadio::Mode::Pull, [this](SimRadio::Event e) {
              std::function<void()> indication;
              {
                  std::lock_guard lock(m_lock);
                  indication = m_indication;
              }
              // The stack indicates every connection change; a refused second phone is none.
              if (e != SimRadio::Event::Refused && indication) indication();
          })
    {}
    // The radio is closed in the destructor body, before any member, m_lock and m_indication among
    // them, is destroyed.
    ~SimSoleilKit() override { m_radio.Close(); }

    int IsServerConnected() override { return 0; }
    // 0 means done, so Init succeeds only when the environment variable names a path.
    int Init() override { return KitPath().isEmpty() ? 1 : 0; }
    int GetAvailableExtSPPCOMPort(int) override { return 7; }
    // Opening the radio is what makes the service listen. On failure this returns the failure
    // handle 0 and leaves record.rfcommChannel untouched; on success it fills a fixed channel and
    // returns a fixed nonzero handle.
    std::uint32_t RegisterAppExtSPPService(SppServiceRecord& record) override
    {
        QString error;
        if (!m_radio.Open(KitPath(), &error)) return 0;
        record.rfcommChannel = 3;
        return 0x1001;
    }
    void UnregisterAppExtSPPService(std::uint32_t) override { m_radio.Close(); }
    void RegisterConnectionCallback(std::function<void()> indication) override
    {
        std::lock_guard lock(m_lock);
        m_indication = std::move(indication);
    }
    // The status flag and status callback are accepted and dropped.
    void SetStatusInfoFlag(int) override {}
    void RegisterStatusCallback(std::function<void()>) override {}
    std::unique_ptr<ComPort> OpenPort(int index) override
    {
        // Only the index that GetAvailableExtSPPCOMPort hands out opens, and every port opened
        // shares the same radio.
        return index == 7 ? std::make_unique<SimComPort>(m_radio) : nullptr;
    }

private:
    std::mutex m_lock;
    std::function<void()> m_indication;
    SimRadio m_radio;
};

} // namespace

bool SoleilKit::Installed()
{
    return !KitPath().isEmpty();
}

std::unique_ptr<SoleilKit> MakeSoleilKit()
{
    return std::make_unique<SimSoleilKit>();
}

} // namespace blue
