#pragma once
// The calls of the Widcomm stack kit this back end uses (the RFCOMM interface, the SDP service and
// the RFCOMM port), as a small interface of our own: the vendor's kit does not exist on this
// platform, so the kit here is the simulated one (SimWidcommKit.cpp), which carries the serial
// stream over a local socket.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace blue {

// Port events the kit reports (a bit set).
namespace port_event {
inline constexpr std::uint32_t Connected = 0x200;
inline constexpr std::uint32_t ConnectionError = 0x8000; // the link failed or was lost
} // namespace port_event

using BdAddress = std::array<std::uint8_t, 6>;

// The RFCOMM interface: the server channel (SCN) and its security.
class KitRfcommIf {
public:
    virtual ~KitRfcommIf() = default;
    // Assigns a channel for the service (0 = any); true on success, then Scn() is valid.
    virtual bool AssignScnValue(const QByteArray& serviceUuid, int channel, const QString& name) = 0;
    virtual int Scn() const = 0;
    // Security level "none" for a server; true on success.
    virtual bool SetSecurityLevelNone(const QString& serviceName, bool server) = 0;
};

// The SDP record of the service: each call returns 0 on success, else an error code. Destroying
// the object withdraws a committed record.
class KitSdpService {
public:
    virtual ~KitSdpService() = default;
    virtual int AddServiceClassIdList(const QByteArray& serviceUuid) = 0;
    virtual int AddServiceName(const QByteArray& name) = 0;
    virtual int AddRFCommProtocolDescriptor(int scn) = 0;
    virtual int MakePublicBrowseable() = 0;
    virtual int CommitRecord() = 0;
};

// What the RFCOMM port calls back, on the kit's own thread.
class KitPortCallbacks {
public:
    virtual ~KitPortCallbacks() = default;
    virtual void OnDataReceived(const char* bytes, qsizetype size) = 0;
    virtual void OnEventReceived(std::uint32_t events) = 0;
};

// The RFCOMM port opened as a server on the channel. Codes: 0 = success.
class KitRfcommPort {
public:
    static constexpr int kNotOpened = 3; // Close on a port that is not open

    virtual ~KitRfcommPort() = default;
    virtual int OpenServer(int scn, int maxFrameSize) = 0;
    virtual int Write(const char* bytes, int count, int* written) = 0;
    // True while a phone is connected; `address` receives its address.
    virtual bool IsConnected(BdAddress* address) = 0;
    // Ends the phone's connection; the port keeps listening (a stream out of step).
    virtual void HangUp() = 0;
    // No callback runs after Close has returned.
    virtual int Close() = 0;
};

class WidcommKit {
public:
    virtual ~WidcommKit() = default;
    virtual std::unique_ptr<KitRfcommIf> MakeRfcommIf() = 0;
    virtual std::unique_ptr<KitSdpService> MakeSdpService() = 0;
    virtual std::unique_ptr<KitRfcommPort> MakeRfcommPort(KitPortCallbacks& callbacks) = 0;
};

std::unique_ptr<WidcommKit> MakeWidcommKit();

} // namespace blue
