/*
 * Builds theme picture paths under the program folder from paths(). ThemeNames lists the folder's
 * readable .jpg files by base name, and ThemePicturePath turns such a name back into a path, so
 * both must use the same folder and extension.
 */
#include "view/Themes.h"

#include "platform/DataPaths.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace tv {

QString ThemesFolder()
{
    return paths().programFolder + u"image/Themes/"_s;
}

QStringList ThemeNames()
{
    QStringList names;
    const QFileInfoList files =
        QDir(ThemesFolder())
            .entryInfoList({u"*.jpg"_s}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        names << file.completeBaseName();
    return names;
}

QString ThemePicturePath(const QString& name)
{
    return ThemesFolder() + name + u".jpg"_s;
}

QString ThemeForLook(int applicationLook)
{
    switch (applicationLook) {
    case 3215:
        return ThemePicturePath(u"BluePattern"_s);
    case 3216:
    case 3217:
        return ThemePicturePath(u"Marble"_s);
    case 3218:
        return ThemePicturePath(u"Ice"_s);
    default:
        // Callers get an empty path for these looks.
        return QString();
    }
}

} // namespace tv
