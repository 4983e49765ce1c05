#pragma once
// The commands "Start" and "Cancel" of the synchronisation, on their own so that the window can
// call them without the synchronisation's other names.

namespace tv {

// A run is due (or, while one runs, it is asked to stop). Clears the status text.
void StartSync();
// A running one is asked to stop. Clears the status text.
void CancelSync();

} // namespace tv
