/*
 * On a terminating signal, cleans up the partial file and the terminal, then lets that same signal
 * end the process.
 */
#include "dosapi/signals.h"

#include <csignal>
#include <initializer_list>

namespace dos {
namespace {

bool installed = false;

void OnFatalSignal(int sig) {
  RemovePartialFileNow();
  con::RestoreTerminalNow();
  std::signal(sig, SIG_DFL);
  // Blocked while its handler runs, so it takes effect on return.
  std::raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
}

}  // namespace dos
