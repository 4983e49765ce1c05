// bluelinux: the back end for BlueZ, exporting the driver interface. The service is an RFCOMM
// server on the first adapter, published with the service record through BlueZ.
#include "bluetooth/bluelinux/BluezListener.h"
#include "bluetooth/bluelinux/LinuxServer.h"
#include "bluetooth/common/ServerExports.h"
#include "bluetooth/include/BlueDriver.h"

using namespace blue;

namespace {

ServerHolder<LinuxServer>& holder()
{
    static ServerHolder<LinuxServer> instance;
    return instance;
}

} // namespace

BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    auto server = holder().GetOrCreate(
        [] { return std::make_shared<LinuxServer>([] { return std::make_unique<BluezListener>(); }); });
    return server->Create(logging != 0, FromWide(logFolder), reinterpret_cast<const void*>(&CreateServer));
}

BLUE_EXPORT int32_t StopServer()
{
    auto server = holder().Take();
    if (!server) return -99;
    server->Stop();
    return 0;
}

BLUE_EXPORT const char16_t* SendCommand(const char16_t* command)
{
    return SendCommandOf(holder(), command);
}

BLUE_EXPORT const unsigned char* SendBinCommand(const char16_t* command, int32_t* length)
{
    return SendBinCommandOf(holder(), command, length);
}

BLUE_EXPORT int32_t IsConnected()
{
    return IsConnectedOf(holder());
}

BLUE_EXPORT const char16_t* ConnectedTo()
{
    thread_local QString slot;
    auto server = holder().Get();
    return Returned(slot, server ? server->ConnectedTo() : QString());
}

BLUE_EXPORT const char16_t* GetErrorMsg()
{
    return ErrorMsgOf(holder());
}

BLUE_EXPORT int32_t GetPort()
{
    return PortOf(holder());
}
