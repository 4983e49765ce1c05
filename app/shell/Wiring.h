#pragma once

namespace tv {

// Plugs the subsystems of this build into the shell's seams (EngineParts): the local store with the
// contact lists. Called once by start-up before the main controller is created.
void WireEngine();

} // namespace tv
