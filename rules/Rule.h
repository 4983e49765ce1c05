#pragma once
// A rule: what to do with an SMS that arrives (or, when its name holds "***", one just sent).
//
// "rules.dat" in the store folder, no header, records back to back, each:
//   name, fromNumbers, contains, forwardTo, mailTo, replyText, soundFile, program, arguments,
//   reserved1, reserved2                            texts (reserved1/2 always written empty)
//   windowState, reserved3, flags, fullScreenSeconds, folderId, reserved4   int32
// `id` is never written: every Rule object takes the next value of a process-wide counter.

#include <QString>
#include <cstdint>

namespace tv {

namespace ruleflag {
inline constexpr std::int32_t Forward = 0x001;
inline constexpr std::int32_t Reply = 0x002;
inline constexpr std::int32_t Launch = 0x004;
inline constexpr std::int32_t Mail = 0x008;
inline constexpr std::int32_t Active = 0x010;
inline constexpr std::int32_t FullScreen = 0x020;
inline constexpr std::int32_t Sound = 0x040;
inline constexpr std::int32_t AnyNumber = 0x080;
inline constexpr std::int32_t MoveToFolder = 0x100;
inline constexpr std::int32_t MoveToFolderEditor = 0x200; // written with MoveToFolder; never read
} // namespace ruleflag

// -1 in fullScreenSeconds: the window stays until the user closes it.
inline constexpr std::int32_t kFullScreenUntilClosed = -1;

// The marker in a rule's name that makes it apply to sent messages.
inline constexpr QStringView kSentRuleMarker = u"***";

std::int32_t NextRuleId();

struct Rule {
    QString name;
    QString fromNumbers;
    QString forwardTo;
    QString mailTo;
    QString replyText;
    QString soundFile;
    QString contains;
    QString program;
    QString arguments;
    std::int32_t windowState = 1;
    std::int32_t reserved3 = 0;
    std::int32_t flags = ruleflag::Active;
    std::int32_t fullScreenSeconds = 0;
    std::int32_t folderId = 0;
    std::int32_t reserved4 = 0;
    std::int32_t id = NextRuleId();

    bool Has(std::int32_t flag) const { return (flags & flag) != 0; }
    bool ForSentMessages() const { return name.contains(kSentRuleMarker); }

    // Equal in everything the file holds (the id is not compared).
    bool SameContent(const Rule& other) const;
};

} // namespace tv
