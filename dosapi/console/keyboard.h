// The keyboard and the clock of the console: the key queue filled by the
// decoder from the byte source (the terminal, standard input, or the tests'
// text), Ctrl-Break and delays.
#pragma once

#include <cstdint>
#include <string_view>

namespace con::detail {

// No keys, a fresh decoder, the end-of-input key and break handler of
// start, the virtual clock at 0.
void ResetKeyboard();
// The tests' input: these bytes, then the end of the input.
void SetTestInput(std::string_view bytes);
// A pending Ctrl-Break is acted on: keys dropped, "^C" and a line end
// written, the handler run. Also reads the terminal now and then while the
// installer draws, so that a Ctrl+C typed during a long copy is seen.
void ActOnBreak();
// Milliseconds on the clock (the virtual one in tests).
uint64_t NowMs();
extern uint64_t virtualClock;

}  // namespace con::detail
