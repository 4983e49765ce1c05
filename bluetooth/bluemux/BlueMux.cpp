// bluemux: the driver library the program loads. It finds the installed Bluetooth stack, loads the
// matching back end beside itself and forwards every export to it.
//
// Selection, first that works:
//   1. bluereef (Toshiba stack), when present.
//   2. BlueZ: the org.bluez service on the system bus -> bluelinux, when present.
//   3. BlueSoleil: its kit is installed -> bluetide.
//   4. bluefern (Microsoft stack), when present; this build has none, so selection goes on.
//   5. Widcomm: its kit is installed -> bluewave; otherwise -5.
// Messages of the selection (a back end that cannot be loaded) become the text of GetErrorMsg.
//
// Threads: exports may come from several threads, and StopServer may come while an exchange runs.
// Every forwarded call holds the back end in place (shared lock); StopServer first stops the back
// end's service, which releases a waiting exchange, and only then unloads it (exclusive lock).
#include "bluetooth/common/DriverSide.h"
#include "bluetooth/include/BlueDriver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <shared_mutex>

using namespace blue;
using namespace Qt::StringLiterals;

namespace {

struct Backend {
    void* handle = nullptr;
    CreateServerFn createServer = nullptr;
    StopServerFn stopServer = nullptr;
    SendCommandFn sendCommand = nullptr;
    SendBinCommandFn sendBinCommand = nullptr;
    IsConnectedFn isConnected = nullptr;
    GetPortFn getPort = nullptr;
    ConnectedToFn connectedTo = nullptr;
    GetErrorMsgFn getErrorMsg = nullptr;
    SendFileFn sendFile = nullptr; // optional
};

std::shared_mutex g_lock;
Backend g_backend;
bool g_started = false;
QString g_selectionError;

QString BackendPath(const char* name)
{
    return LibraryFolder(reinterpret_cast<const void*>(&CreateServer)) + u"/lib"_s + QLatin1StringView(name) +
           u".so"_s;
}

template <class Fn> bool Bind(void* handle, const char* name, Fn& into)
{
    into = reinterpret_cast<Fn>(::dlsym(handle, name));
    return into != nullptr;
}

// Loads a back end and binds its eight entry points; nothing when it is absent or incomplete.
std::optional<Backend> Load(const char* name, bool reportFailure)
{
    const QString path = BackendPath(name);
    if (!QFile::exists(path)) return std::nullopt;
    Backend b;
    b.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!b.handle) {
        if (reportFailure)
            g_selectionError =
                u"Unable to load bluetooth support. %1"_s.arg(QString::fromLocal8Bit(::dlerror()));
        return std::nullopt;
    }
    const bool complete =
        Bind(b.handle, "CreateServer", b.createServer) && Bind(b.handle, "StopServer", b.stopServer) &&
        Bind(b.handle, "SendCommand", b.sendCommand) && Bind(b.handle, "SendBinCommand", b.sendBinCommand) &&
        Bind(b.handle, "IsConnected", b.isConnected) && Bind(b.handle, "GetPort", b.getPort) &&
        Bind(b.handle, "ConnectedTo", b.connectedTo) && Bind(b.handle, "GetErrorMsg", b.getErrorMsg);
    if (!complete) {
        ::dlclose(b.handle);
        return std::nullopt;
    }
    Bind(b.handle, "SendFile", b.sendFile);
    return b;
}

void Unload(Backend& b)
{
    if (b.handle) ::dlclose(b.handle);
    b = Backend{};
}

bool BlueZRunning()
{
    // A private connection, so that the probe leaves no shared bus connection behind.
    const QString name = u"bluemux-probe"_s;
    bool running = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        if (bus.isConnected() && bus.interface())
            running = bus.interface()->isServiceRegistered(u"org.bluez"_s).value();
    }
    QDBusConnection::disconnectFromBus(name);
    return running;
}

bool SimulatedKit(const char* variable)
{
    return !qEnvironmentVariableIsEmpty(variable);
}

// Starts `b`; on failure its error text becomes ours and it is unloaded.
bool Start(Backend& b, int32_t logging, const char16_t* folder)
{
    if (b.createServer(logging, folder) == 0) return true;
    g_selectionError = FromWide(b.getErrorMsg());
    Unload(b);
    return false;
}

int32_t Select(int32_t logging, const char16_t* folder)
{
    g_selectionError.clear();
    if (auto toshiba = Load("bluereef", false)) {
        if (Start(*toshiba, logging, folder)) return g_backend = *toshiba, 0;
    }
    if (BlueZRunning()) {
        if (auto bluez = Load("bluelinux", true)) {
            if (Start(*bluez, logging, folder)) return g_backend = *bluez, 0;
        }
    }
    if (SimulatedKit("TELLVANE_SIM_BLUESOLEIL")) {
        if (auto soleil = Load("bluetide", true)) {
            if (Start(*soleil, logging, folder)) return g_backend = *soleil, 0;
        } else if (g_selectionError.isEmpty()) {
            g_selectionError = u"Unable to load bluetooth support: bluetide is missing"_s;
        }
    }
    if (auto microsoft = Load("bluefern", true)) {
        if (Start(*microsoft, logging, folder)) return g_backend = *microsoft, 0;
    }
    if (!SimulatedKit("TELLVANE_SIM_WIDCOMM")) {
        if (g_selectionError.isEmpty()) g_selectionError = u"No supported Bluetooth stack was found"_s;
        return -5;
    }
    auto widcomm = Load("bluewave", true);
    if (!widcomm) {
        if (g_selectionError.isEmpty())
            g_selectionError = u"Unable to load bluetooth support: bluewave is missing"_s;
        return -2;
    }
    if (!Start(*widcomm, logging, folder)) return -3;
    g_backend = *widcomm;
    return 0;
}

} // namespace

BLUE_EXPORT int32_t CreateServer(int32_t logging, const char16_t* logFolder)
{
    // A running back end first closes its service: the program restarts the server this way too.
    StopServer();
    std::unique_lock lock(g_lock);
    g_started = false;
    const int32_t result = Select(logging, logFolder);
    g_started = result == 0;
    return result;
}

BLUE_EXPORT int32_t StopServer()
{
    {
        std::shared_lock lock(g_lock);
        if (!g_started) return 0;
        g_backend.stopServer();
    }
    std::unique_lock lock(g_lock);
    if (g_started) Unload(g_backend);
    g_started = false;
    return 0;
}

BLUE_EXPORT const char16_t* SendCommand(const char16_t* command)
{
    std::shared_lock lock(g_lock);
    return g_started ? g_backend.sendCommand(command) : nullptr;
}

BLUE_EXPORT const unsigned char* SendBinCommand(const char16_t* command, int32_t* length)
{
    std::shared_lock lock(g_lock);
    if (g_started) return g_backend.sendBinCommand(command, length);
    if (length) *length = 0;
    return nullptr;
}

BLUE_EXPORT int32_t IsConnected()
{
    std::shared_lock lock(g_lock);
    return g_started ? g_backend.isConnected() : 0;
}

BLUE_EXPORT const char16_t* ConnectedTo()
{
    thread_local QString slot;
    std::shared_lock lock(g_lock);
    return g_started ? g_backend.connectedTo() : Returned(slot, {});
}

BLUE_EXPORT const char16_t* GetErrorMsg()
{
    thread_local QString slot;
    std::shared_lock lock(g_lock);
    return g_started ? g_backend.getErrorMsg() : Returned(slot, g_selectionError);
}

BLUE_EXPORT int32_t GetPort()
{
    std::shared_lock lock(g_lock);
    return g_started ? g_backend.getPort() : -99;
}

BLUE_EXPORT int32_t SendFile(int32_t a, int32_t b, int32_t c)
{
    std::shared_lock lock(g_lock);
    return g_started && g_backend.sendFile ? g_backend.sendFile(a, b, c) : 0;
}
