#pragma once
// SIGTERM and SIGHUP end the program the way closing its window does, so the settings of the run
// are saved. The signal handler only writes to a pipe; the event loop does the rest.
#include <functional>

// Installs the handlers; `quit` runs in the event loop once per signal received.
void InstallQuitSignals(std::function<void()> quit);
