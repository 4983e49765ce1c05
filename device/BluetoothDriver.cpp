/*
 * Binds the bluemux driver library at run time. The constructor picks the file, Load opens it with
 * dlopen and resolves the eight entry points into an Entries table, and each forwarding call reads
 * that table through an atomic shared pointer. The table is published only after all eight names
 * are bound, so a call sees either a full table or none, and with none it returns its fallback
 * value. The mutex serializes Load; the forwarding calls take no lock.
 */
#include "device/BluetoothDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace tv {

// The entry points as the library exports them (bluetooth/include/BlueDriver.h).
struct BluetoothDriver::Entries {
    std::int32_t (*createServer)(std::int32_t, const char16_t*) = nullptr;
    std::int32_t (*stopServer)() = nullptr;
    const char16_t* (*sendCommand)(const char16_t*) = nullptr;
    const unsigned char* (*sendBinCommand)(const char16_t*, std::int32_t*) = nullptr;
    std::int32_t (*isConnected)() = nullptr;
    std::int32_t (*getPort)() = nullptr;
    const char16_t* (*connectedTo)() = nullptr;
    const char16_t* (*getErrorMsg)() = nullptr;
};

namespace {

// dlsym returns an untyped pointer that is cast to the field's function type, so each signature in
// Entries must match the library's export exactly.
template <class Fn> bool Bind(void* handle, const char* name, Fn& into)
{
    into = reinterpret_cast<Fn>(::dlsym(handle, name));
    return into != nullptr;
}

QString Text(const char16_t* text)
{
    // Copies the driver's text into a QString; a null pointer becomes an empty string.
    return text ? QString::fromUtf16(text) : QString();
}

const char16_t* Wide(const QString& text)
{
    // The pointer stays valid only while `text` lives; callers pass it straight into the driver
    // call.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

} // namespace

BluetoothDriver::BluetoothDriver(QString libraryPath) : m_path(std::move(libraryPath))
{
    if (!m_path.isEmpty()) return;
    // Beside the program in the build tree; in the private library folder once installed.
    const QString program = QFileInfo(u"/proc/self/exe"_s).canonicalPath();
    m_path = program + u"/libbluemux.so"_s;
    const QString installed =
        QDir::cleanPath(program + u"/"_s + QStringLiteral(TELLVANE_DRIVER_FOLDER) + u"/libbluemux.so"_s);
    // The path beside the program is kept when neither file exists, so dlopen's error then names
    // that path.
    if (!QFile::exists(m_path) && QFile::exists(installed)) m_path = installed;
}

bool BluetoothDriver::Load(QString* loadError)
{
    std::lock_guard lock(m_lock);
    if (loadError) loadError->clear();
    // A repeated Load neither reopens nor rebinds: it returns the first result, with loadError
    // empty even when the earlier attempt failed on a missing name.
    if (m_handle) return m_bound;
    m_handle = ::dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        if (loadError) *loadError = QString::fromLocal8Bit(::dlerror());
        return false;
    }
    auto e = std::make_shared<Entries>();
    // In this order; the first missing name ends the binding.
    m_bound = Bind(m_handle, "CreateServer", e->createServer) &&
              Bind(m_handle, "StopServer", e->stopServer) && Bind(m_handle, "SendCommand", e->sendCommand) &&
              Bind(m_handle, "SendBinCommand", e->sendBinCommand) &&
              Bind(m_handle, "IsConnected", e->isConnected) && Bind(m_handle, "GetPort", e->getPort) &&
              Bind(m_handle, "ConnectedTo", e->connectedTo) && Bind(m_handle, "GetErrorMsg", e->getErrorMsg);
    // Stored only when complete, so lock-free readers never see a partly bound table.
    if (m_bound) m_entries.store(std::move(e));
    return m_bound;
}

bool BluetoothDriver::Loaded() const
{
    std::lock_guard lock(m_lock);
    return m_bound;
}

int BluetoothDriver::CreateServer(bool logging, const QString& logFolder)
{
    const auto e = m_entries.load();
    // Without a bound table each call returns its own fallback: -1 here, 0 from StopServer, -99
    // from GetPort, and false or empty from the others.
    return e ? e->createServer(logging ? 1 : 0, Wide(logFolder)) : -1;
}

int BluetoothDriver::StopServer()
{
    const auto e = m_entries.load();
    return e ? e->stopServer() : 0;
}

int BluetoothDriver::GetPort()
{
    const auto e = m_entries.load();
    return e ? e->getPort() : -99;
}

QString BluetoothDriver::GetErrorMsg()
{
    const auto e = m_entries.load();
    return e ? Text(e->getErrorMsg()) : QString();
}

bool BluetoothDriver::IsConnected()
{
    const auto e = m_entries.load();
    return e && e->isConnected() != 0;
}

QString BluetoothDriver::ConnectedTo()
{
    const auto e = m_entries.load();
    return e ? Text(e->connectedTo()) : QString();
}

QString BluetoothDriver::SendCommand(const QString& command)
{
    const auto e = m_entries.load();
    return e ? Text(e->sendCommand(Wide(command))) : QString();
}

QByteArray BluetoothDriver::SendBinCommand(const QString& command)
{
    const auto e = m_entries.load();
    if (!e) return {};
    std::int32_t length = 0;
    const unsigned char* bytes = e->sendBinCommand(Wide(command), &length);
    // A null buffer and a non-positive length both mean no reply; otherwise exactly `length` bytes
    // are copied out of the driver's buffer.
    if (!bytes || length <= 0) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes), length);
}

} // namespace tv
