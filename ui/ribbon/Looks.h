#pragma once
// The four visual looks of the program (blue, black, silver, aqua) as a palette and a style sheet
// applied to the whole application, and the theme picture each one names.

#include <QColor>
#include <QString>

class QWidget;

namespace tv {

inline constexpr int kLookBlue = 3215;
inline constexpr int kLookBlack = 3216;
inline constexpr int kLookSilver = 3217;
inline constexpr int kLookAqua = 3218;
inline constexpr int kDefaultLook = kLookBlue;

struct LookColours {
    QColor frame;     // ribbon and tree background
    QColor frameEdge; // separators and borders
    QColor tabText;
    QColor panelTop; // panel gradient
    QColor panelBottom;
    QColor accent; // application button, selection
    QColor text;
    bool dark = false;
};

// The colours of a look; values outside 3215-3218 get the blue look's colours.
LookColours ColoursOf(int look);
// "&Blue Style", ...; empty for values outside 3215-3218.
QString LookMenuText(int look);
// Sets the application's style, palette and style sheet for the look.
void ApplyLook(int look);
QString LookStyleSheet(int look);

} // namespace tv
