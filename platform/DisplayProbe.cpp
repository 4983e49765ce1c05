/*
 * Tells whether the Wayland or X11 display can be reached, without using Qt's GUI. Wayland is
 * tested by connecting to its socket. X11 is tested through an xcb connection or, when built
 * without xcb, by DISPLAY being set. ProbeDisplay follows QT_QPA_PLATFORM first, then tries
 * Wayland and X11, and builds a one-line reason when nothing answers.
 */
#include "platform/DisplayProbe.h"

#include <QFile>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#if TELLVANE_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace Qt::StringLiterals;

namespace tv {
namespace {

bool waylandAnswers()
{
    // An unset WAYLAND_DISPLAY falls back to "wayland-0".
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    const QString path = name.startsWith(u'/') ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
    // A relative name needs XDG_RUNTIME_DIR. The path built above from an empty folder is never
    // used.
    if (!name.startsWith(u'/') && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return false;
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    // The path must leave room for the terminating zero; the zeroed address supplies it.
    if (bytes.size() >= qsizetype(sizeof(address.sun_path))) return false;
    address.sun_family = AF_UNIX;
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A successful connect means a compositor is listening. The socket is closed at once.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool x11Answers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
#if TELLVANE_HAVE_XCB
    // The same connection Qt's xcb platform opens, with its authorisation: an X server that refuses
    // us is as unreachable as none.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return ok;
#else
    // Without xcb, a set DISPLAY is taken as reachable.
    return true;
#endif
}

} // namespace

DisplayProbeResult ProbeDisplay()
{
    // Only the first platform of a ';' list counts, and only its name before any ':' options;
    // "wayland;xcb" gives "wayland".
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0);
    if (platform == u"xcb"_s) {
        if (x11Answers()) return {true, {}};
        return {false, u"cannot open the X display \"%1\""_s.arg(qEnvironmentVariable("DISPLAY"))};
    }
    if (platform.startsWith(u"wayland"_s)) {
        if (waylandAnswers()) return {true, {}};
        return {false,
                u"cannot reach the Wayland display \"%1\""_s.arg(qEnvironmentVariable("WAYLAND_DISPLAY"))};
    }
    // Any other named platform is left to Qt and counts as reachable.
    if (!platform.isEmpty()) return {true, {}};
    // Wayland is tried only when WAYLAND_DISPLAY is set; otherwise, or when it fails, X11 is
    // tried.
    if ((!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && waylandAnswers()) || x11Answers())
        return {true, {}};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {false, u"neither DISPLAY nor WAYLAND_DISPLAY is set"_s};
    // The message names DISPLAY's value when it is set, else WAYLAND_DISPLAY's.
    return {false, u"cannot open the display \"%1\""_s.arg(qEnvironmentVariable(
                       qEnvironmentVariableIsEmpty("DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY"))};
}

} // namespace tv
