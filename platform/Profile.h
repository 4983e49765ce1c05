#pragma once
// The settings backend: a QSettings under organisation "Tellvane Free", application "Tellvane",
// with the groups "settings", "device", "JumpList", "Balloon", "RecentList" and "FileDialogs" (the
// folder last chosen in a file dialog, per kind of file). When the data folder was given on the
// command line the profile is the INI file "Tellvane.ini" inside it, so that one folder is one
// whole installation.
//
// QSettings objects are cheap and may be used from any thread as long as each thread has its own:
// openProfile() hands out a new one each time.

#include <QSettings>

#include <memory>

namespace tv {

struct DataPaths;

std::unique_ptr<QSettings> openProfile();
std::unique_ptr<QSettings> openProfile(const DataPaths& p);

} // namespace tv
