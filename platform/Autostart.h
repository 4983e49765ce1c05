#pragma once
// The automatic start at log-in: an XDG autostart entry, "org.tellvane.Tellvane.desktop" in
// "$XDG_CONFIG_HOME/autostart" (~/.config/autostart), that the desktop runs when the user logs in.
// It starts the program file that wrote it, in the tray (--minimized), on the same data folder.
//
// An entry that the user switched off in the desktop's own settings ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false") counts as not registered.

#include <QString>
#include <QStringList>

namespace tv {

class Autostart {
public:
    // The entry's path; empty when the user's config folder is unknown.
    static QString EntryPath();
    // 1 registered, 0 not registered, -1 the config folder is unknown.
    static int State();
    // Writes the entry (replacing one there) to start `program` with `arguments`; false with the
    // system's error text otherwise.
    static bool Register(const QString& program, const QStringList& arguments, QString* error = nullptr);
    // Removes the entry; a missing entry is no error.
    static bool Unregister(QString* error = nullptr);

    // An Exec value: each argument quoted as the desktop entry format asks when it needs it.
    static QString ExecLine(const QString& program, const QStringList& arguments);
};

} // namespace tv
