// bluetide: the back end for the BlueSoleil stack, exporting the driver interface.
#include "bluetooth/bluetide/SoleilServer.h"
#include "bluetooth/common/ServerExports.h"
#include "bluetooth/include/BlueDriver.h"

using namespace blue;

BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    auto server =
        HolderOf<SoleilServer>().GetOrCreate([] { return std::make_shared<SoleilServer>(MakeSoleilKit()); });
    return server->Create(logging != 0, FromWide(logFolder), reinterpret_cast<const void*>(&CreateServer));
}

BLUE_EXPORT int32_t StopServer()
{
    auto server = HolderOf<SoleilServer>().Take();
    if (!server) return -99;
    server->Stop();
    return 0;
}

BLUE_EXPORT const char16_t* ConnectedTo()
{
    // The stack reports no peer address to this back end.
    thread_local QString slot;
    return Returned(slot, {});
}

BLUE_EXPORT int32_t SetLogDir(const char16_t*)
{
    return HolderOf<SoleilServer>().Get() ? 0 : -1;
}

BLUE_SHARED_EXPORTS(SoleilServer)
