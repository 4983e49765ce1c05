/*
 * Manages a per-user autostart desktop entry under the generic config folder. EntryPath locates
 * it, State reads whether it is present and enabled, Register writes it, and Unregister deletes
 * it. The Exec line is built in two layers: each argument is quoted first, then the desktop
 * entry's string escapes run over the whole joined line. Failures report an errno text, falling
 * back to a fixed errno when none was set.
 */
#include "platform/Autostart.h"

#include "platform/ErrnoText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr QStringView kEntryName = u"org.tellvane.Tellvane.desktop";

// Quoting of the Exec key: an argument with a blank or a reserved character goes in double quotes,
// and inside them '"', '`', '$' and '\' take a backslash. "%" is always doubled (field codes).
QString quoteArgument(QString argument)
{
    argument.replace(u'%', u"%%"_s);
    // Any of these characters, or an empty argument, forces quotes: my file becomes "my file" and
    // a"b becomes "a\"b".
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                                               [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes) return argument;
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The general escapes of a desktop entry's string values, applied over the quoting.
QString escapeValue(const QString& value)
{
    // Because this runs over the quoted line, a backslash added by quoting is doubled again: the
    // argument a\b is quoted as "a\\b" and written as "a\\\\b".
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString Autostart::EntryPath()
{
    // No writable config location gives an empty path, which State reports as -1, Register as
    // ENOENT and Unregister as success.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) return {};
    return config + u"/autostart/"_s + kEntryName.toString();
}

int Autostart::State()
{
    const QString path = EntryPath();
    if (path.isEmpty()) return -1;
    QFile entry(path);
    // A missing or unreadable file counts as off; a present entry is off only when one of these
    // two keys appears inside the [Desktop Entry] group.
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    bool inMainGroup = false;
    while (!entry.atEnd()) {
        const QByteArray line = entry.readLine().trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            return 0;
    }
    return 1;
}

QString Autostart::ExecLine(const QString& program, const QStringList& arguments)
{
    QStringList parts{quoteArgument(program)};
    for (const QString& a : arguments)
        parts << quoteArgument(a);
    return escapeValue(parts.join(u' '));
}

bool Autostart::Register(const QString& program, const QStringList& arguments, QString* error)
{
    const QString path = EntryPath();
    if (path.isEmpty()) {
        if (error) *error = ErrnoText(ENOENT);
        return false;
    }
    // mkpath also succeeds when the autostart folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error) *error = ErrnoText(errno ? errno : EACCES);
        return false;
    }
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Name=Tellvane\n"
                         u"Comment=Start Tellvane in the notification area\n"
                         u"Exec=%1\n"
                         u"Icon=org.tellvane.Tellvane\n"
                         u"Terminal=false\n"
                         u"X-GNOME-Autostart-enabled=true\n"_s.arg(ExecLine(program, arguments));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error) *error = ErrnoText(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool Autostart::Unregister(QString* error)
{
    const QString path = EntryPath();
    // An entry that is already gone counts as removed.
    if (path.isEmpty() || !QFile::exists(path)) return true;
    if (!QFile::remove(path)) {
        if (error) *error = ErrnoText(errno ? errno : EACCES);
        return false;
    }
    return true;
}

} // namespace tv
