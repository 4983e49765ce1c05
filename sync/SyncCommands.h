#pragma once
// The commands "Start" and "Cancel" of the synchronisation, apart from the synchroniser so that
// the window can give them without the engine's types.

namespace tv {

// A run is due (or, while one runs, it is asked to stop); a running one is asked to stop. Both
// clear the status text. "Start" is also the user's word for a removal the last run held back.
void StartSync();
void CancelSync();

} // namespace tv
