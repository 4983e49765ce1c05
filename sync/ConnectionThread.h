#pragma once
// The connection thread: keeps the link to the phone alive and does everything that talks to it,
// one pass about every 500 ms, so that nothing it does ever overlaps:
//
//   not connected: poll ("98"); when the phone answers, ask for its identifier; a phone that is not
//                  paired goes no further (kLinkNotPaired); switch to that phone if it is another
//                  one; linkStatus = the result
//   connected:     ping ("4 ") and turn the reply into events (incoming SMS, call state);
//                  the message count for the send window
//   then, while running: send one queued message, or else run a due synchronisation, or else play
//   the journal of local changes; then a due export or import
//
// The main window's timer turns linkStatus into the connected and disconnected states. When
// runConnection is cleared the loop ends; the thread then sends the quit command ("99") if the phone
// was connected and sets linkStatus to 99.

#include "device/EventStream.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tv {

class ConnectionThread {
public:
    ConnectionThread();
    ~ConnectionThread();

    // Sets runConnection and starts the loop.
    void Start();
    bool Running() const { return m_running; }
    void Join();

    // One pass without the pause; the loop runs it, tests call it directly.
    void RunPass();
    // The ping of a pass with its events, for the keep-alives of a long synchronisation: an SMS
    // that arrives meanwhile is stored and shown at once. Returns the ping's result.
    int KeepAlive();

    // The quit command for lid close and suspend: sent by this thread between two passes, so that
    // the caller (the user-interface thread) never waits on the network. Waits at most `limit`;
    // true when the quit was sent in that time. Nothing is sent when the loop does not run.
    bool QuitSoon(std::chrono::milliseconds limit);

    // The pause between passes (500 ms).
    void SetPause(std::chrono::milliseconds pause) { m_pause = pause; }

    // The number whose message count the send window wants, and where the count goes.
    void SetCountTarget(std::function<QString()> target, std::function<void(int)> result);

    // Where the texts of a failed switch to another phone go, on the application object's thread
    // (the main window's message box); each phone's failure is shown once.
    void SetProblemSink(std::function<void(const QString&)> sink);

    // The call state the ping replies left (read by the call windows).
    int CallState() const;
    QString Caller() const;

private:
    void loop();
    void sendAskedQuit();
    void pollPass();
    int pingPass();
    void handleSms(const IncomingSms& sms);
    bool switchPhone(const QString& id, const QString& name);
    // The pairing's answer for the phone that just said who it is (device/Pairings.h); false: it
    // may not be used, and the user has been told.
    bool admitPhone(const QString& id, const QString& name);

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_quitLock;
    std::condition_variable m_quitDone;
    bool m_quitAsked = false;
    unsigned m_quitsSent = 0;
    std::chrono::milliseconds m_pause{500};
    mutable std::mutex m_lock; // the count hooks and the event stream's call state
    std::function<QString()> m_countTarget;
    std::function<void(int)> m_countResult;
    EventStream m_events;
    std::function<void(const QString&)> m_problemSink; // guarded by m_lock
    QString m_refusedPhone; // the phone whose failed switch was shown last (connection thread)
    QString m_refusedKey;   // identifier and key of the impostor reported last (connection thread)
};

// The process-wide connection thread.
ConnectionThread& connectionThread();

} // namespace tv
