#pragma once
// The phone's events, carried by the replies to the ping ("4 ", see DeviceCommands.cpp):
//
//   OK                                                   nothing happened
//   OK \t 1 \t number \t name \t body \t entry id         an incoming SMS; an empty entry id marks a
//                                                        notice of the phone (an MMS notice when the
//                                                        body is "New MMS", else an operator notice);
//                                                        an event cut before its body is kept with
//                                                        the fields that came (the rest empty, a new
//                                                        identifier) and logged
//   OK \t k \t call field   (k other than 1)             the call state: a number while a call rings,
//                                                        "XXX" once when it was taken or ended, empty
//                                                        when there is no call
//
// EventStream turns one reply into one event value; it keeps only the call state between replies,
// so a ringing call is reported once. It talks to nobody: the connection thread stores the message
// and sends the notifications.

#include <QString>
#include <cstdint>

namespace tv {

// Codes of UM_CALL_STATE.
namespace callEvent {
inline constexpr int None = 0;    // nothing to send
inline constexpr int Ringing = 1; // show the incoming call window
inline constexpr int Ended = 2;   // taken or ended: hide the incoming call window
inline constexpr int Missed = 3;  // ended without being taken
inline constexpr int Idle = 4;    // no call: hide the call windows
} // namespace callEvent

struct IncomingSms {
    QString number;
    QString name;
    QString body;
    QString entryId;        // the phone's, or a new braced GUID for a notice of the phone
    std::int32_t flags = 0; // 0x100 operator notice, 0x400 MMS notice, 0 for an ordinary SMS
};

struct PingEvent {
    enum class Kind {
        Nothing,   // "OK" alone
        Failure,   // not "OK": the caller closes the link (result -2)
        Sms,       // `sms` holds the message
        CallState, // `callEvent` holds the code to send (may be None: a call still ringing)
    };
    Kind kind = Kind::Nothing;
    IncomingSms sms;
    int callEvent = callEvent::None;

    // The result the ping passes on: -2 for a failure, else 0.
    int Result() const { return kind == Kind::Failure ? -2 : 0; }
};

class EventStream {
public:
    // `newMmsText`: what an MMS notice's body becomes (text 533 "New MMS" of the language table).
    PingEvent Parse(const QString& reply, const QString& newMmsText);

    // 1 while a call rings or runs, 0 after it ended, -1 before any call.
    int CallState() const { return m_callState; }
    // The number of the current call, as the phone sent it.
    QString Caller() const { return m_caller; }

private:
    int m_callState = -1;
    QString m_caller;
};

// A new unique identifier in the system's text form: upper-case hexadecimal digits in groups,
// enclosed in "{" and "}".
QString NewBracedGuid();

} // namespace tv
