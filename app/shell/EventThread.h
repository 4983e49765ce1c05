#pragma once
// A worker thread that waits on a named event and runs an action each time another process
// signals it (the wake thread, the save thread). Stop() ends it without killing it.

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace tv {

class NamedEvent;

class EventThread {
public:
    // `action` runs on the thread with the event, after each signal; it decides whether to reset.
    EventThread(QString eventName, std::function<void(NamedEvent&)> action);
    ~EventThread();

    // Returns once the thread waits on the event: a signal given after Start() is never missed.
    bool Start();
    void Stop();

private:
    void run();

    QString m_name;
    std::function<void(NamedEvent&)> m_action;
    std::atomic<bool> m_stop{false};
    std::promise<bool> m_ready;
    std::thread m_thread;
};

} // namespace tv
