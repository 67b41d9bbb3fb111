// The host terminal under the console: its modes, the alternate screen,
// the signals that suspend, resume or resize it, and flushing.
#pragma once

namespace con::detail {

// Standard input is a terminal (of a real run; never in tests).
bool InputIsTerminal();
// Acts on what the signal handlers noted: after a resize or a resume the
// next flush draws everything (or the message of a too small terminal).
// True when there is something to flush.
bool HandleTerminalEvents();
// Ctrl+Z typed in full screen: the terminal is given back and the program
// stops; when it is continued the picture comes back.
void SuspendNow();
// Full screen: draws what changed; lines: sends what is pending.
void FlushScreen();
// Full screen on a terminal: draws what changed if the last frame is older
// than a few milliseconds, so that a program busy writing (a progress bar
// during a long copy) is seen without waiting for a key.
void FlushSoon();

// Lines on a terminal: raw mode while keys are read (no echo, no Enter
// needed), left again before the next output goes out, so that a program
// polling for a key in a loop does not switch modes at every poll and type-
// ahead is never echoed in between; Ctrl+C stays a signal throughout.
void EnterKeyMode();
void LeaveKeyMode();

// Test mode: the console behaves as started, without a host terminal.
void StartForTests(bool terminal);

}  // namespace con::detail
