#pragma once
// The radio of the simulated stack kits: a local (Unix) socket at a path the kit is given, to which
// `tellvane-phone --bluetooth PATH` connects as a phone connects to the RFCOMM service. One phone at
// a time: a second one is refused (closed at once) while the first is connected.
//
// Two ways to take the phone's bytes, as the two vendor kits hand them out:
// - Pull: the owner reads like from a serial port (Read blocks until bytes come, the phone hangs up
//   or Cancel is called); bytes the owner does not ask for stay in the socket, so a chatty phone
//   costs no memory here.
// - Callback: the radio's thread reads and hands each chunk to the data callback.
// Connection changes reach the event callback on the radio's thread.

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace blue {

class SimRadio {
public:
    enum class Mode { Pull, Callback };
    enum class Event { Connected, Disconnected, Refused };

    SimRadio(Mode mode, std::function<void(Event)> onEvent,
             std::function<void(const char*, qsizetype)> onData = {});
    ~SimRadio();
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;

    // Listens at `path` (an old socket file there is replaced) and starts the radio's thread.
    bool Open(const QString& path, QString* error);
    // Stops the thread and closes every socket.
    void Close();

    bool PhoneConnected() const { return m_phone.load() >= 0; }
    // The address a connected phone reports (the simulation's fixed one).
    std::array<std::uint8_t, 6> PhoneAddress() const { return {0x00, 0x1a, 0x7d, 0xda, 0x71, 0x0b}; }

    // Writes all of `bytes` to the phone; false when none is connected or the write failed.
    bool Write(const QByteArray& bytes);
    // Pull mode: up to `max` bytes; 0 when the phone is gone or Cancel was called.
    qsizetype Read(char* into, qsizetype max);
    // Wakes a blocked Read (and every later one until Resume).
    void Cancel();
    void Resume();
    // Pull mode: drops the bytes waiting in the socket.
    void Discard();
    // Hangs up on the phone (a stream that is out of step cannot be trusted again).
    void DropPhone();

private:
    void run();
    void hangUp(int fd);

    Mode m_mode;
    std::function<void(Event)> m_onEvent;
    std::function<void(const char*, qsizetype)> m_onData;
    int m_listen = -1;
    int m_wake = -1;   // eventfd: stops the thread
    int m_cancel = -1; // eventfd: wakes Read
    std::atomic<int> m_phone{-1};
    std::mutex m_write;
    std::thread m_thread;
    QString m_path;
};

} // namespace blue
