// The console's test seams: a console without a host terminal.
#include "dosapi/console.h"
#include "dosapi/console/keyboard.h"
#include "dosapi/console/lineout.h"
#include "dosapi/console/output.h"
#include "dosapi/console/render.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/terminal.h"

namespace con::testing {

// StartForTests comes last: it reads the mode ResetScreen set, and ResetOutput would discard the
// entry sequence it may send.
void Reset(Mode mode, int videoMode, bool terminal) {
  detail::ResetOutput();
  detail::ResetScreen(mode, videoMode);
  detail::ResetKeyboard();
  detail::LineReset();
  detail::RenderInvalidate();
  detail::RenderForLinuxConsole(false);
  detail::StartForTests(terminal);
}

void SetInput(std::string_view bytes) { detail::SetTestInput(bytes); }

std::string TakeOutput() {
  detail::FlushScreen();
  // Off a terminal SendPending alone would hold back the part of the open line that may still
  // change.
  if (detail::screen.mode == Mode::kLines && !detail::outputIsTerminal) detail::LineFinish();
  return detail::TakeCollected();
}

// Flushes nothing, so bytes still gathered stay out.
std::string TakeSent() { return detail::TakeWritten(); }

uint64_t Now() { return detail::virtualClock; }

std::string RowText(int row) {
  std::string text;
  // CharAt checks no bounds, so a row off the screen gives an empty string.
  if (row < 1 || row > kRows) return text;
  for (int x = 1; x <= kColumns; ++x) text += static_cast<char>(detail::CharAt(x, row));
  return text;
}

}  // namespace con::testing
