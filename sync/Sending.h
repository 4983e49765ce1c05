#pragma once
// Handing queued messages to the phone, one per call, on the connection thread.

#include <QString>
#include <cstdint>
#include <functional>

namespace tv {

struct MessageRecord;

// What SendNext did with the message it took.
enum class SendOutcome {
    Empty,   // the outbox holds nothing
    Sent,    // the phone took it: it moved to Sent Items
    Refused, // the phone answered with an error: it stays queued (at the back) and is retried
    Failed,  // the link failed: it stays at the front for the next pass
};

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
