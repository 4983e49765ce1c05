#include "platform/Profile.h"

#include "platform/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    auto s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"Tellvane Free"_s,
                                         u"Tellvane"_s);
    // The settings hold the Wi-Fi code, the phone's identity and the auto-reply text: the file and
    // its folder (ours alone) are the user's, also when an earlier version made them readable.
    const QString file = s->fileName();
    const QString folder = QFileInfo(file).absolutePath();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile f(file);
    if (f.exists() || f.open(QIODevice::WriteOnly))
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return s;
}

std::unique_ptr<QSettings> openProfile() { return openProfile(paths()); }

} // namespace tv
