#include "dosapi/console/signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace dos {
namespace {

bool installed = false;

// Shared with the handlers.
volatile sig_atomic_t holdDepth = 0;
volatile sig_atomic_t noted = 0;  // a signal that came during a held stretch
volatile sig_atomic_t interruptIsBreak = 0;
volatile sig_atomic_t interruptBreak = 0;  // an interrupt taken as Ctrl-Break

constexpr int kFatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// From a handler, or at the end of a held stretch.
void EndBySignal(int sig) {
  // No second signal may start this again half-way.
  sigset_t fatal;
  sigemptyset(&fatal);
  for (int s : kFatal) sigaddset(&fatal, s);
  sigprocmask(SIG_BLOCK, &fatal, nullptr);
  RemovePartialFileNow();
  con::SendLinesNow();
  con::RestoreTerminalNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

void OnFatalSignal(int sig) {
  if (sig == SIGINT && interruptIsBreak) {
    interruptBreak = 1;
    return;
  }
  if (holdDepth > 0) {
    noted = sig;
    return;
  }
  EndBySignal(sig);
}

void TakeNoted() {
  if (holdDepth > 0 || noted == 0) return;
  const int sig = noted;
  noted = 0;
  EndBySignal(sig);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  holdDepth = holdDepth + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

SignalsHeld::~SignalsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holdDepth = holdDepth - 1;
  TakeNoted();
}

int PauseHold() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int depth = holdDepth;
  holdDepth = 0;
  TakeNoted();
  return depth;
}

void ResumeHold(int depth) {
  holdDepth = depth;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void SetInterruptIsBreak(bool on) { interruptIsBreak = on ? 1 : 0; }

bool TakeInterruptBreak() {
  if (!interruptBreak) return false;
  interruptBreak = 0;
  return true;
}

void InstallSignalCleanup() {
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  // One end at a time: a second signal waits for the first one's end.
  sigemptyset(&action.sa_mask);
  for (int sig : kFatal) sigaddset(&action.sa_mask, sig);
  for (int sig : kFatal) {
    // A signal ignored at start (nohup, a background job) stays ignored.
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace dos
