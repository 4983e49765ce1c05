/*
 * Runs the debug bridge's forward and its server and device checks on worker threads, so the
 * user-interface thread never waits on them. UsbStarter's thread runs once per Start: the forward,
 * an interruptible wait, then the version and device queries, with progress published through an
 * atomic state the caller polls. Its error text and stop flag share the mutex used with the
 * condition variable that Stop signals. UsbCheck runs CheckUsbOnce once per Run and ignores Run
 * while a check is still going.
 */
#include "device/UsbStart.h"

#include "core/Language.h"
#include "core/Notices.h"

namespace tv {
namespace {

// "Connected over the forwarded port %1"
constexpr int kForwardedPortText = 33220;

} // namespace

void CheckUsbOnce(AdbClient& adb, int port, bool connected)
{
    // A server that gives no version is treated as not running.
    if (!adb.CheckVersion()) {
        // The forward starts the server as well.
        adb.StartForward(port);
    } else if (adb.CheckDevices()) {
        notices().PostStatus(status::Info, 0, GetText(351));
        // The forward is made only when a phone is present and no link is up, so an open
        // connection is left alone.
        if (adb.DevicePresent() && !connected) adb.StartForward(port);
    } else if (connected) {
        // No phone on the bridge, yet the link is up: the phone answers on the forwarded port (a
        // forward made before, or a phone that listens there itself).
        notices().PostStatus(status::Info, 0, FormatText1(kForwardedPortText, QString::number(port)));
    } else {
        notices().PostStatus(status::Info, 0, GetText(352));
    }
}

// ---- UsbStarter -------------------------------------------------------------------------------------

UsbStarter::UsbStarter(std::uint16_t serverPort) : m_serverPort(serverPort) {}

UsbStarter::~UsbStarter()
{
    Stop();
}

void UsbStarter::Start(int port)
{
    // Joins any earlier thread before m_thread is reused, because assigning to a joinable
    // std::thread terminates the program.
    Stop();
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
        m_errorText.clear();
    }
    m_state = Starting;
    m_thread = std::thread([this, port] { run(port); });
}

void UsbStarter::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

QString UsbStarter::ErrorText() const
{
    std::lock_guard lock(m_lock);
    return m_errorText;
}

void UsbStarter::run(int port)
{
    AdbClient adb(m_serverPort);
    if (adb.StartForward(port) != 0) {
        {
            std::lock_guard lock(m_lock);
            m_errorText = adb.ErrorText();
        }
        m_state = Failed;
        return;
    }
    m_state = Started;
    {
        std::unique_lock lock(m_lock);
        // With a predicate, wait_for returns true only if Stop set m_stopping, so a stop ends the
        // thread without querying the server. Otherwise the queries run after the full wait.
        if (m_wake.wait_for(lock, m_serverWait, [this] { return m_stopping; })) return;
    }
    if (!adb.CheckVersion()) {
        m_state = NoServer;
        return;
    }
    if (adb.CheckDevices()) {
        notices().PostStatus(status::Info, 0, GetText(351));
        m_state = PhoneAttached;
    } else {
        m_state = NoPhone;
        notices().PostStatus(status::Info, 0, GetText(352));
    }
}

// ---- UsbCheck ---------------------------------------------------------------------------------------

UsbCheck::UsbCheck(std::function<bool()> connected, std::uint16_t serverPort)
    : m_connected(std::move(connected)), m_serverPort(serverPort)
{}

UsbCheck::~UsbCheck()
{
    Stop();
}

void UsbCheck::Run(int port)
{
    // The join reclaims a finished thread before m_thread is assigned again; m_running is cleared
    // at the end of the worker's lambda.
    if (m_running) return;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_thread = std::thread([this, port] {
        AdbClient adb(m_serverPort);
        CheckUsbOnce(adb, port, m_connected && m_connected());
        m_running = false;
    });
}

void UsbCheck::Stop()
{
    if (m_thread.joinable()) m_thread.join();
}

} // namespace tv
