#include "dosapi/console/signals.h"

#include <csignal>
#include <initializer_list>

namespace dos {
namespace {

bool installed = false;

void OnFatalSignal(int sig) {
  RemovePartialFileNow();
  con::RestoreTerminalNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal ignored at start (nohup, a background job) stays ignored.
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace dos
