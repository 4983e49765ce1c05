#pragma once
// The steps of the connection thread's pass that other parts of sync/ (and exchange/) carry out.
// The connection thread calls them in its own pass, so they never overlap a ping, a send or each
// other; an empty hook means that step does not exist in this build and the pass skips it.
//
// Filled once at wiring time (app/shell/Wiring.cpp), before the connection thread starts; read
// only by the connection thread afterwards.

#include <QString>
#include <functional>

namespace tv {

struct ConnectionHooks {
    // A due synchronisation, run with syncState -1 already set: syncKind 1 reads only the phone's
    // contacts, 0 synchronises every folder. Returns false when the link failed before the run's
    // end. The connection thread sets syncState to 1 afterwards unless the hook left it at 0 (asked
    // again) or the link failed (due again, for the next connection).
    std::function<bool(int syncKind)> runSync;
    // Plays the journal of local changes (moves, read marks) back to the phone; runs on every pass
    // while connected and no synchronisation is due.
    std::function<void()> playJournal;
    // An incoming SMS (its entry identifier) arrived while a synchronisation was running.
    std::function<void(const QString& entryId)> noteArrivedDuringSync;
    // A due export (jobState 1) or import (jobState 2), run with jobState -1 already set.
    std::function<void()> runExport;
    std::function<void()> runImport;
};

// The process-wide hooks.
ConnectionHooks& connectionHooks();

} // namespace tv
