#include "dosapi/drives/partial.h"

#include <sys/stat.h>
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
dev_t partialDev = 0;
ino_t partialIno = 0;
volatile sig_atomic_t armed = 0;

}  // namespace

namespace detail {

void NotePartialFile(const std::string& hostPath, dev_t dev, ino_t ino) {
  // A copy abandoned by a critical-error handler that ends the run leaves
  // its record armed; the end of the process removes that file too.
  static bool atExit = std::atexit(RemovePartialFileNow) == 0;
  (void)atExit;
  armed = 0;
  if (hostPath.size() >= sizeof partialPath) return;
  std::memcpy(partialPath, hostPath.c_str(), hostPath.size() + 1);
  partialDev = dev;
  partialIno = ino;
  armed = 1;
}

void ClearPartialFile() { armed = 0; }

}  // namespace detail

void RemovePartialFileNow() {
  if (!armed) return;
  armed = 0;
  // Only the file this copy made: should another program have put a file
  // under the name since, that one stays.
  struct stat st;
  if (lstat(partialPath, &st) == 0 && st.st_dev == partialDev && st.st_ino == partialIno) unlink(partialPath);
}

}  // namespace dos
