#pragma once
// The background pictures of the HTML pages ("<program folder>image/Themes/*.jpg"): the list the
// Style settings page offers, and the picture that belongs to each visual look.

#include <QString>
#include <QStringList>

namespace tv {

// "<program folder>image/Themes/".
QString ThemesFolder();
// The file names without extension of every "*.jpg" in ThemesFolder(), sorted ignoring case.
QStringList ThemeNames();
// The full path of a theme picture by the name ThemeNames() gives.
QString ThemePicturePath(const QString& name);
// The theme picture of a visual look (ApplicationLook): 3215 blue pattern, 3216 and 3217 marble,
// 3218 ice; an empty text for looks without a picture.
QString ThemeForLook(int applicationLook);

} // namespace tv
