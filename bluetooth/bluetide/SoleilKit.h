#pragma once
// The calls of the BlueSoleil stack kit this back end uses, as a small interface of our own: the
// vendor's kit does not exist on this platform, so the kit here is the simulated one
// (SimSoleilKit.cpp), which carries the serial stream over a local socket.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace blue {

// The service attribute record handed to the stack.
struct SppServiceRecord {
    QByteArray serviceUuid; // the service class UUID (text form)
    QByteArray serviceName; // UTF-8, at most 79 bytes
    int rfcommChannel = 0;  // filled by the stack
    int comPortIndex = 0;
};

// The virtual COM port the stack maps the service to, opened like a device file.
class ComPort {
public:
    virtual ~ComPort() = default;
    // Blocks until bytes come; 0 when the phone is gone or Cancel was called.
    virtual qsizetype Read(char* into, qsizetype max) = 0;
    virtual bool Write(const QByteArray& bytes) = 0;
    virtual void Cancel() = 0;
    virtual void Resume() = 0;
    // Drops bytes nobody asked for.
    virtual void Discard() = 0;
    // Ends the phone's connection (the stream is out of step).
    virtual void HangUp() = 0;
};

class SoleilKit {
public:
    virtual ~SoleilKit() = default;
    virtual int IsServerConnected() = 0; // Btsdk_IsServerConnected: 1 = the stack's server runs
    virtual int Init() = 0;              // Btsdk_Init: 0 = done
    virtual int GetAvailableExtSPPCOMPort(int) = 0;
    // Btsdk_RegisterAppExtSPPService: the service handle, 0 on failure; fills the channel.
    virtual std::uint32_t RegisterAppExtSPPService(SppServiceRecord& record) = 0;
    virtual void UnregisterAppExtSPPService(std::uint32_t handle) = 0;
    // Btsdk_RegisterCallback4ThirdParty with the connection-event indication (type 9).
    virtual void RegisterConnectionCallback(std::function<void()> indication) = 0;
    virtual void SetStatusInfoFlag(int flag) = 0;
    virtual void RegisterStatusCallback(std::function<void()> callback) = 0;
    // Opens "COM<index>"; null when it cannot be opened.
    virtual std::unique_ptr<ComPort> OpenPort(int index) = 0;
    // The stack's library is present (the "bssdk" probe of bluemux).
    static bool Installed();
};

std::unique_ptr<SoleilKit> MakeSoleilKit();

} // namespace blue
