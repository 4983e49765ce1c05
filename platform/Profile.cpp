#include "platform/Profile.h"

#include "platform/DataPaths.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace tv {

std::unique_ptr<QSettings> openProfile(const DataPaths& p)
{
    if (p.dataFolderGiven && !p.dataFolder.isEmpty()) {
        const QString file = p.dataFile(u"Tellvane.ini"_s);
        auto s = std::make_unique<QSettings>(file, QSettings::IniFormat);
        if (!QFile::exists(file)) {
            // Private to the user from the first write on.
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return s;
    }
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"Tellvane Free"_s,
                                       u"Tellvane"_s);
}

std::unique_ptr<QSettings> openProfile() { return openProfile(paths()); }

} // namespace tv
