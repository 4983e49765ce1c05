// Placeholder until the language layer lands: English only, from no table.
#include "app/Language.h"

namespace tv {
QString GetText(int, bool addColon) { return addColon ? QStringLiteral(":") : QString(); }
QString FormatText1(int, const QString&) { return {}; }
QString FormatText2(int, const QString&, const QString&) { return {}; }
} // namespace tv
