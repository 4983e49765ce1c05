#pragma once
// Starting the USB link: the debug bridge's forward of `Port` and the checks whether its server runs
// and a phone is attached (device/AdbClient.h), off the user-interface thread.
//
// - `UsbStarter`: the thread behind the USB start dialog. It starts the forward, waits 2 s for the
//   server, asks for the version and the devices, and reports through a state word the dialog's
//   timer reads (0 starting, 1 bridge started, 2 phone attached, -2 no phone, -1 server does not
//   answer, 99 the bridge could not be started: ErrorText() says why).
// - `UsbCheck`: the check after device changes (no dialog): a server that does not answer gets the
//   forward (which starts it); a server with a phone gets the forward when no phone is connected;
//   "ADB: OK" / "ADB: Device not connected" go to the status bar.
//
// Threads: each object owns one thread at a time; Start/Run and Stop belong to the user-interface
// thread. Stop interrupts the wait and joins; a request in flight ends within its limit.

#include "device/AdbClient.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tv {

// The check without dialog, on the calling thread.
void CheckUsbOnce(AdbClient& adb, int port, bool connected);

class UsbStarter {
public:
    enum StateWord { Starting = 0, Started = 1, PhoneAttached = 2, NoPhone = -2, NoServer = -1, Failed = 99 };
    static constexpr std::chrono::milliseconds kServerWait{2000};

    explicit UsbStarter(std::uint16_t serverPort = AdbClient::kServerPort);
    ~UsbStarter();
    void Start(int port);
    void Stop();
    int State() const { return m_state; }
    // Why the bridge could not be started (state 99).
    QString ErrorText() const;
    void SetServerWait(std::chrono::milliseconds wait) { m_serverWait = wait; }

private:
    void run(int port);

    std::uint16_t m_serverPort;
    std::chrono::milliseconds m_serverWait = kServerWait;
    std::atomic<int> m_state{Starting};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    QString m_errorText;
};

class UsbCheck {
public:
    // `connected` tells whether a phone is connected (read on the check's thread).
    UsbCheck(std::function<bool()> connected, std::uint16_t serverPort = AdbClient::kServerPort);
    ~UsbCheck();
    // Starts one check on its own thread unless one still runs.
    void Run(int port);
    void Stop();
    bool Running() const { return m_running; }

private:
    std::function<bool()> m_connected;
    std::uint16_t m_serverPort;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace tv
