/*
 * Gives the one process-wide LinkState, created on first use.
 */
#include "core/LinkState.h"

namespace tv {

LinkState& linkState()
{
    static LinkState state;
    return state;
}

} // namespace tv
