/*
 * Holds the single process-wide hook set, built on first use.
 */
#include "sync/ConnectionHooks.h"

namespace tv {

ConnectionHooks& connectionHooks()
{
    static ConnectionHooks hooks;
    return hooks;
}

} // namespace tv
