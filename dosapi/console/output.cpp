#include "dosapi/console/output.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "dosapi/console/clock.h"
#include "dosapi/console/lineout.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/signals.h"
#include "dosapi/console/terminal.h"

namespace con::detail {
namespace {

// What is gathered for the next write. A fixed buffer, so that a signal
// handler can add the last lines and write them without allocating; far
// larger than what one call of the console sends, so that a write never
// has to happen in the middle of a change to the lines.
constexpr size_t kCapacity = size_t{64} * 1024;
char pending[kCapacity];
size_t pendingSize = 0;
// Of the gathered bytes, those already written (while a write goes on).
size_t pendingDone = 0;

std::string collected;

// Off a terminal: written once this much is gathered, or once the oldest
// byte has waited this long at a later call.
constexpr size_t kGatherBytes = 4096;
constexpr int64_t kGatherNs = 100'000'000;
int64_t pendingSince = 0;
// The size of `pending` when the clock was last read for it.
size_t sizeAtLastLook = 0;

// A pipe, a socket or a device may take nothing for a while: a write waits
// for room first, so that the write itself never waits.
bool outputMayWait = true;
// Pipes take up to this much at once without waiting once they have room.
constexpr size_t kWriteChunk = 4096;
// A signal's end gives a reader that takes nothing this long.
constexpr int kLastWaitMs = 1000;

// Set by a signal's end: the writes are the handler's.
volatile sig_atomic_t endingBySignal = 0;

void Written(size_t n) {
  pendingDone += n;
  if (pendingDone >= pendingSize) {
    pendingSize = 0;
    pendingDone = 0;
    sizeAtLastLook = 0;
  }
}

// Writes what is gathered. `atRest`: the console's state is whole, so a
// signal may end the program while the write waits for room; the write and
// its count are one held stretch, so that no byte goes out twice.
// `waitMs` bounds the wait for room (-1: none).
void WriteOut(bool atRest, int waitMs) {
  if (testMode) {
    collected.append(pending + pendingDone, pendingSize - pendingDone);
    Written(pendingSize - pendingDone);
    return;
  }
  const int depth = atRest ? dos::PauseHold() : 0;
  const int64_t deadline = dos::detail::MonotonicNs() + int64_t{waitMs} * 1'000'000;
  while (pendingDone < pendingSize) {
    if (outputMayWait) {
      int timeout = -1;
      if (waitMs >= 0) {
        const int64_t left = deadline - dos::detail::MonotonicNs();
        timeout = left <= 0 ? 0 : static_cast<int>(left / 1'000'000);
      }
      pollfd out = {1, POLLOUT, 0};
      const int r = ::poll(&out, 1, timeout);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;  // nobody takes it (or no output): nothing more can be shown
    }
    const size_t chunk = std::min(pendingSize - pendingDone, kWriteChunk);
    if (atRest) dos::ResumeHold(1);
    const ssize_t n = ::write(1, pending + pendingDone, chunk);
    const int err = errno;
    if (n > 0) Written(static_cast<size_t>(n));
    if (atRest) dos::PauseHold();
    if (n < 0 && err != EINTR && err != EAGAIN) break;  // output gone (closed pipe)
  }
  // What could not be written is given up.
  Written(pendingSize - pendingDone);
  if (atRest) dos::ResumeHold(depth);
}

}  // namespace

bool outputIsTerminal = false;
bool testMode = false;

void ResetOutput() {
  pendingSize = 0;
  pendingDone = 0;
  sizeAtLastLook = 0;
  collected.clear();
  endingBySignal = 0;
  struct stat st;
  outputMayWait = ::fstat(1, &st) != 0 || !S_ISREG(st.st_mode);
}

void Send(std::string_view bytes) {
  if (pendingSize == 0 && !bytes.empty()) pendingSince = dos::detail::MonotonicNs();
  while (!bytes.empty()) {
    if (pendingSize == kCapacity) {
      if (endingBySignal) {
        WriteOut(false, kLastWaitMs);
      } else {
        WriteOut(false, -1);
      }
    }
    const size_t n = std::min(bytes.size(), kCapacity - pendingSize);
    std::memcpy(pending + pendingSize, bytes.data(), n);
    pendingSize += n;
    bytes.remove_prefix(n);
  }
}

void SendSoon() {
  if (pendingSize == 0) return;
  if (outputIsTerminal || testMode || pendingSize >= kGatherBytes) {
    WriteGathered();
    return;
  }
  // Most calls bring nothing new; the clock is read when something came.
  if (pendingSize == sizeAtLastLook) return;
  sizeAtLastLook = pendingSize;
  if (dos::detail::MonotonicNs() - pendingSince >= kGatherNs) WriteGathered();
}

void SendPending() {
  if (screen.mode == Mode::kLines && !outputIsTerminal) LineSendWritten();
  WriteGathered();
}

void WriteGathered() {
  if (pendingSize == 0) return;
  LeaveKeyMode();
  WriteOut(true, -1);
}

void WriteGatheredNow() {
  endingBySignal = 1;
  if (pendingSize > 0) WriteOut(false, kLastWaitMs);
}

std::string TakeCollected() {
  SendPending();
  return TakeWritten();
}

std::string TakeWritten() {
  std::string out;
  out.swap(collected);
  return out;
}

}  // namespace con::detail

namespace con {

void SendLinesNow() {
  if (detail::testMode || detail::screen.mode != Mode::kLines) return;
  detail::endingBySignal = 1;
  detail::LineFinish();
  detail::WriteGatheredNow();
}

}  // namespace con
