#pragma once
// Message identifiers (LocalId) that no two producers share and no restart hands out again.
//
// "Folders/idrange.dat" holds, as decimal text, the highest identifier any process of this
// installation has reserved or handed out; "Folders/idrange.lck" is held while it is read and
// written. The running program reserves identifiers in blocks above it; an automation client
// raises its counter above it and records what it handed out. So an identifier is unique by
// construction, whatever order the processes save their lists in, and an identifier printed to
// a client is never given to another message after a crash.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

namespace tv {

inline constexpr QStringView kIdRangeFileName = u"idrange.dat";
inline constexpr QStringView kIdRangeLockName = u"idrange.lck";

// The running program: every new identifier of this process comes from blocks reserved in
// `storeFolder`; an empty folder ends that (tests).
void UseIdentifierRange(const QString& storeFolder);

// An automation client: runs `handOut` (which queues messages) with the identifier counter above
// every reservation, then records the highest identifier it handed out. False when the range file
// could not be locked or written (the identifiers are then not safe to use).
bool HandOutIdentifiers(const QString& storeFolder, const std::function<void()>& handOut);

} // namespace tv
