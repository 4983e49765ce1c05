/*
 * Hands out process-wide rule ids and compares two rules by the fields stored in rules.dat.
 */
#include "rules/Rule.h"

#include <atomic>

namespace tv {

std::int32_t NextRuleId()
{
    // Atomic, so rules built on different threads get distinct ids; the first id is 1.
    static std::atomic<std::int32_t> counter{0};
    return ++counter;
}

bool Rule::SameContent(const Rule& o) const
{
    // The id is left out, so a rule reloaded from the file, which gets a new id, still equals its
    // earlier copy.
    return name == o.name && fromNumbers == o.fromNumbers && forwardTo == o.forwardTo && mailTo == o.mailTo &&
           replyText == o.replyText && soundFile == o.soundFile && contains == o.contains &&
           program == o.program && arguments == o.arguments && windowState == o.windowState &&
           reserved3 == o.reserved3 && flags == o.flags && fullScreenSeconds == o.fullScreenSeconds &&
           folderId == o.folderId && reserved4 == o.reserved4;
}

} // namespace tv
