#pragma once
// The subsystems that start-up, the main window's timers and shutdown drive. Each subsystem fills
// its entries when it is part of the build (see Wiring.h); an empty entry means that subsystem
// does not exist yet and the shell skips the step.

#include <QStringList>

#include <functional>

namespace tv {

struct LoadResult {
    bool createdStore = false; // the store folder had to be created: a fresh installation
    QStringList problems;      // texts the user must see
};

struct EngineParts {
    // Binds and loads every list of the local store.
    std::function<LoadResult()> loadLists;
    // Writes every list (with its backup step); returns the texts the user must see.
    std::function<QStringList()> saveAll;
    // The connection thread: started by StartThreads; at shutdown the shell waits (dispatching
    // notifications) until it no longer runs, stops the Bluetooth server, then joins the thread and
    // the other workers, on a thread of its own and within a bound, still dispatching. It sends the
    // quit command as it ends.
    std::function<void()> startConnection;
    std::function<bool()> connectionRunning;
    std::function<void()> stopBluetooth;
    std::function<void()> joinConnection;
    // Cuts the link when the connection thread's last pass waits too long for the phone.
    std::function<void()> interruptConnection;
    // The outbox watcher: started by StartThreads, stopped first at shutdown.
    std::function<void()> startOutboxWatcher;
    std::function<void()> stopOutboxWatcher;
    // Sends the quit command when the link can be opened (lid closed, suspend).
    std::function<void()> sendQuit;
    // Checks the debug bridge (USB) after device changes.
    std::function<void()> usbCheck;
    // Re-applies the connection settings (Wi-Fi listener, Bluetooth server).
    std::function<void()> applyConnectionSettings;
    // Runs when the link is lost (Wi-Fi listener restart, Bluetooth server restart, counts).
    std::function<void()> linkLost;
    // Stops the Wi-Fi listener and the bridge checks (shutdown).
    std::function<void()> stopLinks;
    // Runs on every tick while connected (the auto-reply inactivity check).
    std::function<void()> connectedTick;
    // First start: the sample template.
    std::function<void()> addSampleTemplate;
};

EngineParts& engineParts();

} // namespace tv
