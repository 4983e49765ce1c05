// bluetide: the back end for the BlueSoleil stack, exporting the driver interface.
#include "bluetooth/bluetide/SoleilServer.h"
#include "bluetooth/common/ServerExports.h"
#include "bluetooth/include/BlueDriver.h"

using namespace blue;

namespace {

ServerHolder<SoleilServer>& holder()
{
    static ServerHolder<SoleilServer> instance;
    return instance;
}

} // namespace

BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    auto server = holder().GetOrCreate([] { return std::make_shared<SoleilServer>(MakeSoleilKit()); });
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
    // The stack reports no peer address to this back end.
    thread_local QString slot;
    return Returned(slot, {});
}

BLUE_EXPORT const char16_t* GetErrorMsg()
{
    return ErrorMsgOf(holder());
}

BLUE_EXPORT int32_t GetPort()
{
    return PortOf(holder());
}

BLUE_EXPORT int32_t SetLogDir(const char16_t*)
{
    return holder().Get() ? 0 : -1;
}
