#include "installer/run.h"

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "installer/runend.h"
#include "installer/sequence.h"
#include "installer/state.h"

namespace installer {

namespace {

constexpr int kEsc = 0x1B;

// The console has given the screen back and written "^C" and a line end.
void OnBreak() { EndByBreak(); }

}  // namespace

int RunInstaller() {
  ResetState();
  con::SetEndOfInputKey(kEsc);
  con::SetBreakHandler(OnBreak);
  // No handler: a call that meets a critical error returns it, and the
  // installer reads it as error 150 + its code.
  dos::SetCriticalHandler(nullptr);
  try {
    MainSequence();
  } catch (const RunEnd& end) {
    if (end.fatal) {
      con::LeaveFullScreen();
      con::PrintLine(RuntimeErrorLine(end.exitCode, end.place));
    }
    return end.exitCode;
  }
  return 0;
}

}  // namespace installer
