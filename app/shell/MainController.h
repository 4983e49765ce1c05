#pragma once
// The engine side of the main window: it receives the internal notifications, runs the periodic
// timers (100 connection state and translation notice, 101 welcome notice, 102 USB check), reacts
// to power and device events, owns the worker threads of the shell and shuts everything down in order.
// What needs a screen goes to a `Screen`: the main window, or the log without one.

#include "core/Notices.h"
#include "app/shell/EventThread.h"
#include "platform/DeviceEvents.h"
#include "platform/LockFile.h"
#include "platform/PowerEvents.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tv {

class Screen;

class MainController : public QObject, public NoticeHandler {
    Q_OBJECT
public:
    explicit MainController(Screen& screen, QObject* parent = nullptr);
    ~MainController() override;

    // Binds and loads the lists and starts timer 100; the order of the main window's creation.
    // Returns false when the store folder had to be created (first start).
    bool Create();
    // Starts the worker threads; `firstStart` adds the welcome notice (timer 101).
    void StartThreads(bool firstStart);
    // Writes every list, stops every thread in order and writes them again; safe to call twice.
    // Bounded as a whole: about three quit waits (the last pass, the pass after the link was cut,
    // the joins), serving notifications all the while.
    void Shutdown();
    // How long shutdown waits for the connection thread's last pass before cutting the link.
    void SetQuitWait(std::chrono::milliseconds wait) { m_quitWait = wait; }
    // A worker did not end within the bound: the process must end without waiting for it (its
    // objects are still in use), once the lists were written.
    bool LeftThreadsRunning() const { return m_leftRunning; }

    // "/enable.lck" held while connected: another process learns from it that we are connected.
    void SetConnected(bool on);

    std::intptr_t HandleNotice(Notice& notice) override;

    // Reads and clears the command handed over by a second start; empty when there is none.
    static QString TakeJumpCommand();
    static QString PeekJumpCommand();
    static void StoreJumpCommand(const QString& command);

    // Power and device events (from the platform sources, or injected by tests).
    void OnDeviceChange(int eventCode);
    void OnPowerBroadcast(int eventCode, int eventData);
    void OnLidClosed();

    // Ticks of the timers, public so that tests drive them without waiting.
    void OnTimer100();
    void OnTimer101();
    void OnTimer102();

    // The sources of power and device events, listening once Create ran.
    PowerEvents* Power() const { return m_power.get(); }
    DeviceEvents* Devices() const { return m_devices.get(); }

    QString CountTarget() const;
    void SetCountResult(int count);

Q_SIGNALS:
    // What desktop clients follow (the D-Bus service): a new inbox message, a change of the call
    // on the phone (the caller's number with a ringing call), the phone connected or lost.
    void incomingSms(int localId, const QString& number, const QString& name, const QString& text);
    void callStateChanged(int callEvent, const QString& number);
    void connectedChanged(bool connected);

private:
    void handleStatus(const Notice& notice);
    void applyLinkStatus();
    void linkLostTick();
    void askWaitingPairings();
    void watchSystemEvents();

    Screen& m_screen;
    QTimer m_timer100;
    QTimer m_timer101;
    QTimer m_timer102;
    std::unique_ptr<LockFile> m_connectedLock;
    std::unique_ptr<PowerEvents> m_power;
    std::unique_ptr<DeviceEvents> m_devices;
    std::unique_ptr<EventThread> m_wakeThread;
    std::unique_ptr<EventThread> m_saveThread;
    std::unique_ptr<EventThread> m_callThread;
    std::chrono::milliseconds m_quitWait{10000};
    bool m_threadsStarted = false;
    bool m_shutDown = false;
    bool m_leftRunning = false;
    mutable QMutex m_countLock;
    QString m_countTarget;
    int m_countResult = -1;
    int m_lastCallEvent = 4; // callEvent::Idle: no call until the phone reports one
    QSet<QString> m_askedPairings; // identifier and key of every phone put to the user
};

} // namespace tv
