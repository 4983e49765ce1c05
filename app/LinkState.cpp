/*
 * Returns the single process-wide LinkState, created on first use as a function-local static.
 */
#include "app/LinkState.h"

namespace tv {

LinkState& linkState()
{
    static LinkState state;
    return state;
}

} // namespace tv
