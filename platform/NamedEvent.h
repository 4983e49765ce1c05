#pragma once
// Cross-process manual-reset events, named: "Global\TELLVANE" (write all lists now),
// "Global\TELLVANEWAKE" (bring the running instance to the front), "Global\TELLVANECALL".
//
// An event is either set or reset, and carries a generation that grows with every Set and Pulse.
// Wait returns as soon as the event is set, or as soon as the generation differs from the caller's
// ticket; so a set-and-reset (Pulse) releases every process waiting at that moment, and a waiter that
// holds a ticket never misses a pulse that happens between two of its waits. A pulse with nobody
// waiting leaves the event reset.
//
// Every event is private to the user and to one installation: it lives in a POSIX shared-memory
// object of mode 0600 named after the user id, a hash of the scope (the data folder unless one is
// given) and the event name, so two installations (tests running side by side) never meet. An object
// that exists with another owner or wider rights is refused. The object goes when the last user
// of the event (in any process) ends, so nothing stays behind in the system once nobody runs.
//
// The state is one 32-bit word in shared memory that waiters sleep on with a futex: a waiter killed
// while it waits leaves nothing behind that could block the others (a process-shared condition
// variable cannot promise that).
//
// Stoppable waiting, for worker threads that would wait "forever":
//     quint32 ticket = event.Generation();
//     while (!stop) {
//         if (event.Wait(250, &ticket) == NamedEvent::Signalled) { work(); ticket = event.Pulse(); }
//     }
// Thread-safe: one object may be used by several threads.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tv {

inline constexpr QStringView kSaveListsEventName = u"Global\\TELLVANE";
inline constexpr QStringView kWakeEventName = u"Global\\TELLVANEWAKE";
inline constexpr QStringView kCallEventName = u"Global\\TELLVANECALL";

class NamedEvent {
public:
    enum WaitResult { Signalled, TimedOut, Failed };

    // Opens the event, creating it (reset, generation 0) when it does not exist yet. The scope
    // defaults to tv::paths().dataFolder.
    explicit NamedEvent(QStringView name);
    NamedEvent(QStringView name, const QString& scope);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool IsValid() const { return m_word != nullptr; }
    int Error() const { return m_error; } // errno of a failed open
    QString ErrorText() const;

    // Each returns the generation after the change (0 when the event is not valid).
    quint32 Set();
    quint32 Pulse(); // set and reset in one step
    void Reset();
    bool IsSet() const;
    quint32 Generation() const;

    // Waits up to timeoutMs (-1 = without limit) until the event is set or, with a ticket, until its
    // generation differs from *ticket; then *ticket is brought up to date. Without a ticket, only a
    // Set or Pulse after the call began counts. Failed when the event is not valid.
    WaitResult Wait(int timeoutMs, quint32* ticket = nullptr);

    // The shared-memory name an event gets: "/tellvane-<uid>-<16 hex digits of the scope's hash>-<name>".
    static QString SystemName(QStringView name, const QString& scope);
    // Removes the event's shared-memory object (processes that have it open keep using it).
    static bool Remove(QStringView name, const QString& scope);

private:
    QByteArray m_systemName;
    quint32* m_word = nullptr;
    int m_fd = -1; // holds the shared lock that marks this object as a user of the event
    int m_error = 0;
};

} // namespace tv
