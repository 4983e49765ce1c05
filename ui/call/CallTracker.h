#pragma once
// The call in progress as the PC knows it: one placed from "Make a Call", or a ringing call the user
// answered here. The phone's event stream tells only that a call rings (code 1), that one was taken
// or ended (2, the phone's "XXX"), that a ringing one was missed (3), or nothing (4), and it says
// "nothing" all through a call that is going on. So the tracker keeps what the PC asked for itself,
// and only the phone's 2 or 3, a finished Hang up, a failed command or a lost connection end it:
//
// - Place: the Call command; the phone's OK makes the call active, a refusal ends it.
// - Answer: the Answer command; the 2 that follows is the call taken (active), the next 2 its end.
//   A miss (3) or a failed command ends it.
// - Hang up: the HangUp command; the call is over when the phone took it or says there is no call;
//   when the link failed the call stays shown, since the phone may still be in it.
//
// The commands go out through callCommandSink(), off the user-interface thread; their results come
// back to the tracker's thread. The tracker lives on the user-interface thread.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tv {

enum class CallCommand;

class CallTracker : public QObject {
    Q_OBJECT
public:
    enum class State { None, Placing, Answering, Active, HangingUp };

    explicit CallTracker(QObject* parent = nullptr);

    State CurrentState() const { return m_state; }
    bool InCall() const { return m_state != State::None; }
    QString Number() const { return m_number; }
    // Seconds since the call became active; 0 before.
    qint64 Seconds() const;
    // The running time as the windows show it: "m:ss", or "h:mm:ss" from an hour on.
    QString RunningTime() const;
    // Why the last call could not be placed (the phone's text); empty when it was.
    QString FailureText() const { return m_failure; }

    void Place(const QString& number);
    void Answer(const QString& number);
    void HangUp();
    // A code of UM_CALL_STATE.
    void Event(int code);
    // Every second while in a call: a call whose connection was lost is over.
    void Tick();

Q_SIGNALS:
    void changed();
    void tick();

private:
    void setState(State state);
    void finished(CallCommand command, int result, const QString& errorText);

    State m_state = State::None;
    State m_beforeHangUp = State::None;
    QString m_number;
    QString m_failure;
    QElapsedTimer m_since;
    QTimer m_clock;
};

// The process-wide tracker, made on first use as a child of the application object.
CallTracker& callTracker();

} // namespace tv
