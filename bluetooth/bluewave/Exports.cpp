// bluewave: the back end for the Widcomm stack, exporting the driver interface.
#include "bluetooth/bluewave/WaveServer.h"
#include "bluetooth/common/ServerExports.h"
#include "bluetooth/include/BlueDriver.h"

using namespace blue;

// GetOrCreate reuses a held server, so a second CreateServer restarts the same WaveServer, whose
// Create closes an open port first.
BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    auto server =
        HolderOf<WaveServer>().GetOrCreate([] { return std::make_shared<WaveServer>(MakeWidcommKit()); });
    return server->Create(logging != 0, FromWide(logFolder), reinterpret_cast<const void*>(&CreateServer));
}

BLUE_EXPORT int32_t StopServer()
{
    // Take empties the holder, so later exports find no server. This returns -99 when none was
    // held, otherwise Close's result.
    auto server = HolderOf<WaveServer>().Take();
    return server ? server->Close() : -99;
}

BLUE_EXPORT const char16_t* ConnectedTo()
{
    thread_local QString slot;
    auto server = HolderOf<WaveServer>().Get();
    // Empty text when no server is held.
    return Returned(slot, server ? server->ConnectedTo() : QString());
}

BLUE_SHARED_EXPORTS(WaveServer)
