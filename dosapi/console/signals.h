// The ends that do not pass through main: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
// Each one puts the terminal back and removes a half-written copy before
// the process dies of the signal as it would have without the handler.
// Kept with the console, which installs the handlers when it starts; the
// drive layer provides the half-written copy's part (drives/partial.cpp).
#pragma once

namespace dos {

// Installs the handlers once; later calls do nothing.
void InstallSignalCleanup();

// Async-signal-safe parts, called from the handlers (and at normal exit).
void RemovePartialFileNow();  // file layer: the copy in progress, if any
}  // namespace dos

namespace con {
void RestoreTerminalNow();  // console: modes, cursor, colours, main screen
}  // namespace con
