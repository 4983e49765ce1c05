#include "ui/call/CallTracker.h"

#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "device/EventStream.h"
#include "ui/call/CallCommands.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tv {

CallTracker::CallTracker(QObject* parent) : QObject(parent)
{
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &CallTracker::Tick);
}

qint64 CallTracker::Seconds() const
{
    return m_state == State::Active || (m_state == State::HangingUp && m_since.isValid())
               ? m_since.elapsed() / 1000
               : 0;
}

QString CallTracker::RunningTime() const
{
    const qint64 s = Seconds();
    if (s >= 3600) return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

void CallTracker::setState(State state)
{
    if (state == State::Active && m_state != State::Active && m_state != State::HangingUp) m_since.start();
    if (state == State::None) m_since.invalidate();
    const bool change = state != m_state;
    m_state = state;
    if (m_state == State::None)
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
    if (change) Q_EMIT changed();
}

void CallTracker::Place(const QString& number)
{
    m_number = number;
    m_failure.clear();
    setState(State::Placing);
    QPointer<CallTracker> self(this);
    callCommandSink()(CallCommand::Call, number, [self](int result, const QString& error) {
        // Back on the tracker's thread (at once when the sink answered on it).
        if (self)
            QMetaObject::invokeMethod(self, [self, result, error] {
                if (self) self->finished(CallCommand::Call, result, error);
            });
    });
}

void CallTracker::Answer(const QString& number)
{
    m_number = number;
    m_failure.clear();
    setState(State::Answering);
    QPointer<CallTracker> self(this);
    callCommandSink()(CallCommand::Answer, QString(), [self](int result, const QString& error) {
        if (self)
            QMetaObject::invokeMethod(self, [self, result, error] {
                if (self) self->finished(CallCommand::Answer, result, error);
            });
    });
}

void CallTracker::HangUp()
{
    if (m_state != State::HangingUp) m_beforeHangUp = m_state;
    setState(m_state == State::None ? State::None : State::HangingUp);
    QPointer<CallTracker> self(this);
    callCommandSink()(CallCommand::HangUp, QString(), [self](int result, const QString& error) {
        if (self)
            QMetaObject::invokeMethod(self, [self, result, error] {
                if (self) self->finished(CallCommand::HangUp, result, error);
            });
    });
}

void CallTracker::finished(CallCommand command, int result, const QString& errorText)
{
    switch (command) {
    case CallCommand::Call:
        if (m_state != State::Placing) return; // ended or hung up meanwhile
        if (result == 0) {
            setState(State::Active);
        } else {
            m_failure = errorText.isEmpty() ? u"(%1)"_s.arg(result) : errorText;
            setState(State::None);
        }
        return;
    case CallCommand::Answer:
        // Taken: the phone's code 2 makes the call active, whichever of the two comes first.
        if (m_state == State::Answering && result != 0) setState(State::None);
        return;
    case CallCommand::HangUp:
        if (m_state != State::HangingUp) return;
        // The phone answered (OK, or "no call to hang up"): the call is over. Without an answer the
        // phone may still be in the call.
        setState(result >= 0 ? State::None : m_beforeHangUp);
        return;
    }
}

void CallTracker::Event(int code)
{
    switch (code) {
    case callEvent::Ended:
        if (m_state == State::Answering)
            setState(State::Active); // the call the user answered was taken
        else if (m_state != State::None)
            setState(State::None); // the phone ended the call
        return;
    case callEvent::Missed:
        if (m_state == State::Answering) setState(State::None); // the caller gave up first
        return;
    default: // a ring, or "nothing", which the phone also says while a call is going on
        return;
    }
}

void CallTracker::Tick()
{
    if (m_state == State::None) return;
    if (!linkState().connected) {
        Log().Write(u"Call to or from "_s + m_number + u" no longer followed: the phone is not connected"_s);
        setState(State::None);
        return;
    }
    Q_EMIT tick();
}

CallTracker& callTracker()
{
    static QPointer<CallTracker> tracker;
    if (!tracker) tracker = new CallTracker(QCoreApplication::instance());
    return *tracker;
}

} // namespace tv
