#pragma once
// The state the main window and the connection thread share. Each value is written by one side
// and read by the other; atomics make that well defined without a lock.

#include <atomic>

namespace tv {

struct LinkState {
    std::atomic<bool> connected{false};    // the main window considers the phone connected
    std::atomic<int> linkStatus{99};       // last pass: 0 answered, <0 link failure, 99 quit sent (start)
    // The connection thread lost the phone while connected; kept until the main window's timer
    // takes it, since the next pass may reconnect before a tick sees linkStatus fail.
    std::atomic<bool> linkDropped{false};
    std::atomic<bool> runConnection{false}; // worker threads keep running while true
    std::atomic<int> syncState{1};         // 0 due, -1 running, -99 asked to stop, 1 none due
    std::atomic<int> syncKind{0};          // 1 contacts only, 0 full
    std::atomic<int> jobState{0};          // 0 none, 1 export due, 2 import due, -1 running
    std::atomic<bool> refetchDeviceId{false};
    std::atomic<int> lastIncomingId{-1};
    // Shown by the tray icon: a new SMS waits for the user's attention.
    std::atomic<bool> newMessageArrived{false};
    // The automatic reply is on.
    std::atomic<bool> autoReplyActive{false};
};

// Link result that says the program ended the link itself (quit sent).
inline constexpr int kLinkQuitSent = 99;
// Link result of a phone that answers but may not be used: it waits to be paired, or the user
// refused it, or it came with another key than the one paired for its identifier.
inline constexpr int kLinkNotPaired = -6;

LinkState& linkState();

} // namespace tv
