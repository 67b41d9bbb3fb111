/*
 * Gathers output in one buffer until SendPending writes it to descriptor 1, or in test mode moves
 * it to a second buffer that TakeCollected empties.
 */
#include "dosapi/output.h"

#include <cerrno>
#include <unistd.h>

#include "dosapi/terminal.h"

namespace con::detail {
namespace {

std::string pending;
std::string collected;

}  // namespace

bool outputIsTerminal = false;
bool testMode = false;

void Send(std::string_view bytes) { pending.append(bytes); }

void SendPending() {
  if (pending.empty()) return;
  LeaveKeyMode();
  if (testMode) {
    collected += pending;
    pending.clear();
    return;
  }
  size_t done = 0;
  while (done < pending.size()) {
    ssize_t n = ::write(1, pending.data() + done, pending.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // output gone (closed pipe): nothing more can be shown
    }
    // A pipe or terminal may take only part of the bytes, so the next round goes on from here.
    done += static_cast<size_t>(n);
  }
  pending.clear();
}

std::string TakeCollected() {
  SendPending();
  std::string out;
  out.swap(collected);
  return out;
}

void ResetOutput() {
  pending.clear();
  collected.clear();
}

}  // namespace con::detail
