#pragma once

namespace tv {

// Gives the connection thread its export and import steps, and the import job the connection
// thread's ping. Called once at wiring time, before the connection thread starts.
void WireExchange();

} // namespace tv
