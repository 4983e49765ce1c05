#pragma once
// Handing queued messages to the phone, one per call, on the connection thread.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace tv {

struct MessageRecord;

// What SendNext did with the message it took.
enum class SendOutcome {
    Empty,   // the outbox holds nothing that is due (a refused or failed message waits for its next
             // attempt)
    Sent,    // the phone took it: it moved to Sent Items
    Refused, // the phone answered with an error: it stays queued (at the back) and is retried
             // after a delay; after the last attempt it goes to Drafts
    Failed,  // the link failed: it stays queued and is retried after a delay, the messages behind
             // it first; after the last attempt it goes to Drafts
    Unsendable, // longer than any SMS or any number (queued before the limits, or by hand): it went
                // to Drafts without an attempt
};

// A refused message gets this many attempts in all; the first delay grows fourfold each time. A
// phone that sent the message but answered with an error must not send it without end.
inline constexpr int kRefusedAttempts = 3;
inline constexpr std::chrono::milliseconds kRefusedRetryDelay{30000};
void SetRefusedRetryDelay(std::chrono::milliseconds first);

// A message whose exchange failed on the link gets this many attempts in all, with delays that
// grow fourfold from the first. The link works before each attempt (the ping went through), so a
// message that fails again and again is failing for a reason of its own (a link that cannot carry
// it, a phone that drops it) and must neither be offered for ever nor hold up the others.
inline constexpr int kFailedAttempts = 5;
inline constexpr std::chrono::milliseconds kFailedRetryDelay{2000};
void SetFailedRetryDelay(std::chrono::milliseconds first);

// Sends the most recently queued message of the outbox with "SendSMS". On success the message
// moves to the sent list with the phone's entry identifier (and its time of sending, when the phone
// gave one), its recipients go to the front of the recent numbers, the message it answers is marked
// replied, and the views are told. Called by the connection thread and between the folders of a
// synchronisation. Returns whether there was a message.
bool SendNext();
SendOutcome SendNextOutcome();

// Runs on every message the phone took (the rules for sent messages); empty in builds without rules.
std::function<void(const MessageRecord&)>& sentMessageHook();

} // namespace tv
