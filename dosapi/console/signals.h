// The ends that do not pass through main: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
// Each one removes a half-written copy, sends every line written so far and
// puts the terminal back before the process dies of the signal as it would
// have without the handler. Kept with the console, which installs the
// handlers when it starts; the drive layer provides the half-written copy's
// part (drives/partial.cpp).
#pragma once

namespace dos {

// Installs the handlers once; later calls do nothing.
void InstallSignalCleanup();

// A stretch that a fatal signal must not cut in two (the console's model of
// its lines while it changes, a write and the count of what it wrote): a
// signal that comes meanwhile is only noted, and takes effect when the
// outermost stretch ends. Nothing inside one may wait long.
struct SignalsHeld {
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// A held stretch is over for a moment (its state is whole, such as before a
// write that may wait): a signal noted meanwhile takes effect now. Returns
// the depth to give back with ResumeHold.
int PauseHold();
void ResumeHold(int depth);

// Full screen: an interrupt (Ctrl+C at the terminal, which keeps its signal
// keys there) is Ctrl-Break, noted for the console to act on at its next
// key read or write, and no end.
void SetInterruptIsBreak(bool on);
// True once after such an interrupt.
bool TakeInterruptBreak();

// Async-signal-safe parts, called from the handlers (and at normal exit).
void RemovePartialFileNow();  // file layer: the copy in progress, if any
}  // namespace dos

namespace con {
void RestoreTerminalNow();  // console: modes, cursor, colours, main screen
// Lines: every line written so far leaves whole, the open one included, and
// what was gathered is written (waiting only a moment for a slow reader).
void SendLinesNow();
}  // namespace con
