// The simulated Widcomm kit: installed when TELLVANE_SIM_WIDCOMM names a local socket path. The port
// opened as a server listens there; the radio's thread hands the phone's bytes to the data callback
// in pieces no larger than the port's frame size, as the stack delivers RFCOMM frames.
#include "bluetooth/bluewave/WidcommKit.h"
#include "bluetooth/common/SimRadio.h"

#include <algorithm>

namespace blue {

namespace {

QString KitPath()
{
    return qEnvironmentVariable("TELLVANE_SIM_WIDCOMM");
}

// Error codes of the simulated calls; callers treat any nonzero result as failure.
constexpr int kNoResources = 1;
constexpr int kNotConnected = 7;
constexpr int kIncompleteRecord = 9;

class SimRfcommIf : public KitRfcommIf {
public:
    // Fails on an empty UUID or when no kit path is set. Channel 0 lets the kit choose: WaveServer
    // passes 0, so Scn() then returns 5.
    bool AssignScnValue(const QByteArray& uuid, int channel, const QString&) override
    {
        if (uuid.isEmpty() || KitPath().isEmpty()) return false;
        m_scn = channel != 0 ? channel : 5;
        return true;
    }
    int Scn() const override { return m_scn; }
    // Succeeds only once a channel has been assigned.
    bool SetSecurityLevelNone(const QString&, bool) override { return m_scn != 0; }

private:
    int m_scn = 0;
};

// Checks that the record is complete before it is committed, as the stack's SDP server does.
class SimSdpService : public KitSdpService {
public:
    // Each Add records whether its argument was valid, overwriting any earlier call. CommitRecord
    // needs all four, so a channel of 31 fails both its Add and the commit.
    int AddServiceClassIdList(const QByteArray& uuid) override { return set(m_uuid, !uuid.isEmpty()); }
    int AddServiceName(const QByteArray& name) override { return set(m_name, !name.isEmpty()); }
    int AddRFCommProtocolDescriptor(int scn) override { return set(m_channel, scn > 0 && scn <= 30); }
    int MakePublicBrowseable() override { return set(m_browseable, true); }
    int CommitRecord() override
    {
        return m_uuid && m_name && m_channel && m_browseable ? 0 : kIncompleteRecord;
    }

private:
    static int set(bool& field, bool valid)
    {
        field = valid;
        return valid ? 0 : kIncompleteRecord;
    }
    bool m_uuid = false, m_name = false, m_channel = false, m_browseable = false;
};

class SimRfcommPort : public KitRfcommPort {
public:
    // In callback mode these run on the radio's thread. Connect maps to Connected and disconnect
    // to ConnectionError, and a refused phone maps to neither. Data is cut into m_frameSize pieces
    // read at call time: 300 bytes with a frame size of 127 arrive as 127, 127 and 46.
    explicit SimRfcommPort(KitPortCallbacks& callbacks)
        : m_radio(
              SimRadio::Mode::Callback,
              [&callbacks](SimRadio::Event e) {
                  if (e == SimRadio::Event::Connected) callbacks.OnEventReceived(port_event::Connected);
                  if (e == SimRadio::Event::Disconnected)
                      callbacks.OnEventReceived(port_event::ConnectionError);
              },
              [this, &callbacks](const char* bytes, qsizetype size) {
                  for (qsizetype at = 0; at < size; at += m_frameSize)
                      callbacks.OnDataReceived(bytes + at, std::min<qsizetype>(m_frameSize, size - at));
              })
    {}
    // Closes the radio in the destructor body, before m_frameSize and the other members are
    // destroyed.
    ~SimRfcommPort() override { m_radio.Close(); }

    int OpenServer(int, int maxFrameSize) override
    {
        QString error;
        // Clamped to at least 1, so the data loop above always advances. The channel argument is
        // ignored.
        m_frameSize = std::max(1, maxFrameSize);
        if (!m_radio.Open(KitPath(), &error)) return kNoResources;
        m_open = true;
        return 0;
    }
    // All or nothing: written is count on success, and 0 with kNotConnected on failure.
    int Write(const char* bytes, int count, int* written) override
    {
        *written = 0;
        if (!m_radio.Write(QByteArray::fromRawData(bytes, count))) return kNotConnected;
        *written = count;
        return 0;
    }
    bool IsConnected(BdAddress* address) override
    {
        if (!m_radio.PhoneConnected()) return false;
        // The address is filled only for a connected phone and a non-null pointer.
        if (address) *address = m_radio.PhoneAddress();
        return true;
    }
    void HangUp() override { m_radio.DropPhone(); }
    int Close() override
    {
        // Closing a port that was never opened, or was already closed, reports kNotOpened, which
        // WaveServer::Close does not count as a failure.
        if (!m_open) return kNotOpened;
        m_open = false;
        m_radio.Close();
        return 0;
    }

private:
    qsizetype m_frameSize = 127;
    bool m_open = false;
    SimRadio m_radio;
};

class SimWidcommKit : public WidcommKit {
public:
    std::unique_ptr<KitRfcommIf> MakeRfcommIf() override { return std::make_unique<SimRfcommIf>(); }
    std::unique_ptr<KitSdpService> MakeSdpService() override { return std::make_unique<SimSdpService>(); }
    std::unique_ptr<KitRfcommPort> MakeRfcommPort(KitPortCallbacks& callbacks) override
    {
        return std::make_unique<SimRfcommPort>(callbacks);
    }
};

} // namespace

std::unique_ptr<WidcommKit> MakeWidcommKit()
{
    return std::make_unique<SimWidcommKit>();
}

} // namespace blue
