#include "dosapi/drives/partial.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dosapi/console/signals.h"

namespace dos {
namespace {

// Written only outside the handlers; `armed` is set last, so a handler
// sees either no record or a whole one.
char partialPath[PATH_MAX];
volatile sig_atomic_t armed = 0;

}  // namespace

namespace detail {

void NotePartialFile(const std::string& hostPath) {
  // A copy abandoned by a critical-error handler that ends the run leaves
  // its record armed; the end of the process removes that file too.
  static bool atExit = std::atexit(RemovePartialFileNow) == 0;
  (void)atExit;
  armed = 0;
  if (hostPath.size() >= sizeof partialPath) return;
  std::memcpy(partialPath, hostPath.c_str(), hostPath.size() + 1);
  armed = 1;
}

void ClearPartialFile() { armed = 0; }

}  // namespace detail

void RemovePartialFileNow() {
  if (!armed) return;
  armed = 0;
  unlink(partialPath);
}

}  // namespace dos
