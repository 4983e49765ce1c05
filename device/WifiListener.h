#pragma once
// The Wi-Fi listener: waits for the phone's announcement, answers a phone whose code matches with the
// acceptance and makes that phone the device link's host; the connection thread then connects to it.
//
// Announcement (phone to PC, one UDP datagram to port `wifiport`):
//   "TVL" + connection code, UTF-16LE, no byte-order mark, with or without a terminating zero unit.
//   At most 20 bytes are read; a longer datagram is a receive error and is ignored, so a code has at
//   most 7 characters. The code is compared exactly (case and spaces count) with `WifiCode`, read anew
//   for every datagram.
// Acceptance (PC to phone, TCP to the announcement's sender, port `wifiport`):
//   the 7 ASCII bytes "TVL 1 1", no terminator, then the PC closes the connection. A phone whose
//   code matches becomes the host even when the acceptance cannot be delivered.
//
// The announcement is not authenticated beyond its short code, so in addition the listener takes
// announcements only from loopback, private and link-local IPv4 senders, accepts at most one phone a
// second, logs the sender of every refused announcement, and only ever hands the link the sender of
// the datagram it accepted.
//
// Threads: one listener thread per object; Start and Stop belong to the user-interface thread. Stop
// wakes the thread from its wait, joins it and closes its socket, so that the port is free again at
// once. Status texts are posted, never sent: Stop never waits for a thread that waits for the window.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

struct sockaddr_in;

namespace tv {

class DeviceLink;

class WifiListener {
public:
    static constexpr int kMaxAnnouncementBytes = 20;
    static constexpr std::chrono::milliseconds kAcceptInterval{1000};
    static constexpr std::chrono::milliseconds kAcceptConnectLimit{3000};

    explicit WifiListener(DeviceLink& link);
    ~WifiListener();
    WifiListener(const WifiListener&) = delete;
    WifiListener& operator=(const WifiListener&) = delete;

    // Binds UDP `port` on every local address (0: a free port, for tests) and starts the thread; a
    // running listener is stopped first. False when the socket cannot be made or bound (logged as
    // "socket err:%i" / "bind err:%i"); no thread runs then.
    bool Start(std::uint16_t port);
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // The bound port; 0 when not running.
    std::uint16_t Port() const { return m_port; }
    // Phones accepted since the start (tests).
    int Acceptances() const { return m_acceptances; }
    // The least time between two acceptances (tests shorten it).
    void SetAcceptInterval(std::chrono::milliseconds interval) { m_acceptInterval = interval; }

    // The text of a received datagram as the listener reads it: its bytes over a zeroed buffer, taken
    // as UTF-16LE up to the first zero unit (an odd last byte is the low half of one more unit).
    static QString AnnouncementText(const QByteArray& datagram);
    // "TVL" + code, exactly; an empty code matches nothing.
    static bool CheckCode(const QString& text, const QString& code);
    // Loopback 127/8, private 10/8, 172.16/12, 192.168/16, link-local 169.254/16 (host order).
    static bool IsLocalSender(std::uint32_t ipv4);

private:
    void run();
    void handle(const QByteArray& datagram, const sockaddr_in& sender);
    bool sendAccept(const sockaddr_in& sender);

    DeviceLink& m_link;
    std::thread m_thread;
    int m_socket = -1;
    int m_wake = -1; // eventfd: Stop writes it to end the wait
    std::atomic<std::uint16_t> m_port{0};
    std::atomic<int> m_acceptances{0};
    std::chrono::milliseconds m_acceptInterval = kAcceptInterval;
    std::chrono::steady_clock::time_point m_lastAccept{};
    std::chrono::steady_clock::time_point m_lastRefusalNotice{};
};

} // namespace tv
