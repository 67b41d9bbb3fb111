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

// An orderly end says whether everything was installed; a cancellation
// after something failed to install still tells that it failed.
int OrderlyExitCode(int code) { return code == 0 && InstallationIncomplete ? kIncompleteExitCode : code; }

int Run() {
  try {
    MainSequence();
  } catch (const RunEnd& end) {
    if (end.fatal) {
      con::LeaveFullScreen();
      con::PrintLine(RuntimeErrorLine(end.exitCode, end.place));
      return end.exitCode;
    }
    return OrderlyExitCode(end.exitCode);
  }
  return OrderlyExitCode(0);
}

}  // namespace

int RunInstaller() {
  ResetState();
  con::SetEndOfInputKey(kEsc);
  con::SetBreakHandler(OnBreak);
  // No handler: a call that meets a critical error returns it, and the
  // installer reads it as error 150 + its code.
  dos::SetCriticalHandler(nullptr);
  const int code = Run();
  // The process's end would give it up too; a run in a test process must.
  dos::UnlockDirectory(TempDirLock);
  return code;
}

}  // namespace installer
