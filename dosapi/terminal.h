// The host terminal under the console: its modes, the alternate screen,
// the signals that suspend, resume or resize it, and flushing.
#pragma once

namespace con::detail {

// Standard input is a terminal (of a real run; never in tests).
bool InputIsTerminal();
// Acts on what the signal handlers noted: a resize or a resume redraws.
void HandleTerminalEvents();
// Ctrl+Z typed in full screen: the terminal is given back and the program
// stops; when it is continued the picture comes back.
void SuspendNow();
// Full screen: draws what changed; lines: sends what is pending.
void FlushScreen();

// Lines on a terminal: raw mode only while a key is read (the terminal
// echoes nothing and needs no Enter); nothing elsewhere.
struct KeyModeScope {
  KeyModeScope();
  ~KeyModeScope();
  KeyModeScope(const KeyModeScope&) = delete;
  KeyModeScope& operator=(const KeyModeScope&) = delete;
  bool entered;
};

// Test mode: the console behaves as started, without a host terminal.
void StartForTests(bool terminal);

}  // namespace con::detail
