#pragma once
// The conversation font between the stored LOGFONTW of "font.dat" and QFont. A negative height is
// the character height in pixels at the screen's vertical resolution (so points = -height * 72 / dpi),
// as the stored files expect; the weight scales of the two agree (400 normal, 700 bold).

#include "core/Settings.h"

#include <QFont>

namespace tv {

LogFont LogFontFromQFont(const QFont& font, int dpiY);
QFont QFontFromLogFont(const LogFont& logFont, int dpiY);

} // namespace tv
