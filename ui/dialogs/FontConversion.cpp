/*
 * Converts the conversation font between the stored LogFont record and QFont, using the screen's
 * vertical DPI for the height. For example, a 10 pt font at 96 dpi is stored as -lround(10 * 96 /
 * 72) = -13, and reading it back gives 13 * 72 / 96 = 9.75 pt, so a round trip can move the size
 * by a fraction of a point.
 */
#include "ui/dialogs/FontConversion.h"

#include <algorithm>
#include <cmath>

namespace tv {
namespace {
constexpr int kFaceNameUnits = 31; // 32 units with the terminator
}

LogFont LogFontFromQFont(const QFont& font, int dpiY)
{
    LogFont f;
    // A point size wins over a pixel size; a font with neither leaves the LogFont's default
    // height.
    if (font.pointSizeF() > 0)
        f.height = -int(std::lround(font.pointSizeF() * dpiY / 72.0));
    else if (font.pixelSize() > 0)
        f.height = -font.pixelSize();
    // Weights outside 100..900 are pulled to the nearest end.
    f.weight = std::clamp(int(font.weight()), 100, 900);
    f.italic = font.italic() ? 1 : 0;
    f.underline = font.underline() ? 1 : 0;
    f.strikeOut = font.strikeOut() ? 1 : 0;
    f.faceName = font.family().left(kFaceNameUnits);
    return f;
}

QFont QFontFromLogFont(const LogFont& logFont, int dpiY)
{
    // An empty stored face name falls back to Arial.
    QFont font(logFont.faceName.isEmpty() ? QStringLiteral("Arial") : logFont.faceName);
    if (logFont.height < 0 && dpiY > 0)
        font.setPointSizeF(-logFont.height * 72.0 / dpiY);
    else if (logFont.height > 0)
        font.setPixelSize(logFont.height); // a cell height: close enough to the character height
    // A stored weight of 0 reads as Normal; any other value is clamped to 100..900 first.
    font.setWeight(logFont.weight == 0 ? QFont::Normal
                                       : QFont::Weight(std::clamp(int(logFont.weight), 100, 900)));
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    return font;
}

} // namespace tv
