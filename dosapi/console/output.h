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

// Appends to what goes out at the next SendPending.
void Send(std::string_view bytes);
// Writes what was sent so far (to standard output, or to the test buffer).
void SendPending();
// The same for a terminal; off one (a file, a pipe) what was sent is
// gathered into larger writes, as a program's buffered output is, and
// written once enough has come or a moment has passed, and whenever
// SendPending is called (before a key is read, a program is run, at the end).
void SendSoon();
// Test mode: everything written out since the last call.
std::string TakeCollected();
// Forgets what is pending and collected.
void ResetOutput();

}  // namespace con::detail
