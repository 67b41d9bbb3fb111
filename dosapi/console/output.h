// Where the console's output goes: standard output, or a buffer for the
// tests; and whether it is a terminal that takes escape sequences.
#pragma once

#include <string>
#include <string_view>

namespace con::detail {

// Output reaches a terminal (escape sequences, UTF-8 glyphs in place).
extern bool outputIsTerminal;
// No host: output is collected for TakeOutput, keys come from SetInput and
// time is the virtual clock.
extern bool testMode;

// Standard output has just been opened for the console (a start): learns
// whether a write to it may have to wait for a reader.
void ResetOutput();

// Appends to what goes out at the next write. Allocates nothing (a signal
// handler may send), and writes first only when the gathered bytes would
// not fit.
void Send(std::string_view bytes);
// Everything written is out: lines off a terminal send every line and the
// open one as far as it may not change any more; then the gathered bytes
// are written (to standard output, or to the test buffer). Before a key is
// read, a program is run, and at the end.
void SendPending();
// Writes what was gathered, for a terminal at once; off one (a file, a
// pipe) once enough has come or a moment has passed, as a program's
// buffered output is written.
void SendSoon();
// The gathered bytes, written now: WriteGathered at rest (between two calls
// of the console, so a signal may end the program while a write waits),
// WriteGatheredNow from a signal handler (waits only a moment for a slow
// reader).
void WriteGathered();
void WriteGatheredNow();
// Test mode: everything written out since the last call, after a
// SendPending (TakeCollected) or as it stands (TakeWritten).
std::string TakeCollected();
std::string TakeWritten();

}  // namespace con::detail
