// bluelinux: the back end for BlueZ, exporting the driver interface. The service is an RFCOMM
// server on the first adapter, published with the service record through BlueZ.
#include "bluetooth/bluelinux/BluezListener.h"
#include "bluetooth/bluelinux/LinuxServer.h"
#include "bluetooth/common/ServerExports.h"
#include "bluetooth/include/BlueDriver.h"

using namespace blue;

BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    auto server = HolderOf<LinuxServer>().GetOrCreate(
        [] { return std::make_shared<LinuxServer>([] { return std::make_unique<BluezListener>(); }); });
    return server->Create(logging != 0, FromWide(logFolder), reinterpret_cast<const void*>(&CreateServer));
}

BLUE_EXPORT int32_t StopServer()
{
    auto server = HolderOf<LinuxServer>().Take();
    if (!server) return -99;
    server->Stop();
    return 0;
}

BLUE_EXPORT const char16_t* ConnectedTo()
{
    thread_local QString slot;
    auto server = HolderOf<LinuxServer>().Get();
    return Returned(slot, server ? server->ConnectedTo() : QString());
}

BLUE_SHARED_EXPORTS(LinuxServer)
