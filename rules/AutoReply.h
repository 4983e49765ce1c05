#pragma once
// The automatic reply while the user is away: every new SMS and every missed call is answered with
// the texts of the settings AutoReplySMS and AutoReplyPhone.
//
// Settings AutoReplyFlags: low 16 bits the options below, high 16 bits the idle minutes (1-1000).
// State: `linkState().autoReplyActive` (false at start-up, off again when the link is lost and at
// shutdown). With option AutoActivate the connected tick switches it on after that many idle
// minutes and off at the first input (platform/IdleMonitor.h).
//
// Every answer passes the answer guard (AnswerGuard.h): one automatic reply per sender and kind
// every ten minutes, so that two computers answering each other cannot loop.
//
// Threads: the main thread only.

#include <QString>
#include <cstdint>
#include <functional>

namespace tv {

namespace autoreply {
inline constexpr int AnswerSms = 0x1;
inline constexpr int AnswerCalls = 0x2;
inline constexpr int AutoActivate = 0x4;
inline constexpr int OnlyContacts = 0x8;
inline constexpr int MinMinutes = 1;
inline constexpr int MaxMinutes = 1000;

inline int Options(int flags) { return flags & 0xFFFF; }
inline int Minutes(int flags) { return (flags >> 16) & 0xFFFF; }
inline int MakeFlags(int options, int minutes) { return (options & 0xFFFF) | (minutes << 16); }
} // namespace autoreply

class AutoReply {
public:
    bool Active() const;
    // Switches on or off and tells the indicator (main window button, tray).
    void SetActive(bool active);

    void ReplyToSms(const QString& number, const QString& name, std::int32_t messageId);
    void ReplyToMissedCall(const QString& number, const QString& name);

    // Every tick of the main timer while the phone is connected: the idle watch.
    void ConnectedTick();
    // The link went away, or the program ends.
    void LinkLost() { SetActive(false); }
    // After the dialog's OK: without automatic activation the reply is on at once.
    void OptionsAccepted();

    // The indicator; set by the main window (the tray reads the state itself).
    std::function<void(bool active)> onChanged;

private:
    void reply(int option, const QString& text, const QString& number, const QString& name,
               std::int32_t reference, int kind);

    bool m_toldNoIdleTime = false; // said once in the log, not on every tick
};

AutoReply& autoReply();

// A call ended without being taken: the reply to the caller, named after the matching contact.
void ReplyToMissedCall(const QString& number);

// A new SMS from the phone: the automatic reply, then the rules (the main window's order).
void HandleNewSms(const QString& number, const QString& name, const QString& text, std::int32_t localId);

} // namespace tv
