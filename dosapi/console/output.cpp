#include "dosapi/console/output.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "dosapi/console/clock.h"
#include "dosapi/console/terminal.h"

namespace con::detail {
namespace {

std::string pending;
std::string collected;

// Off a terminal: written once this much is gathered, or once the oldest
// byte has waited this long at a later call.
constexpr size_t kGatherBytes = 4096;
constexpr int64_t kGatherNs = 100'000'000;
int64_t pendingSince = 0;
// The size of `pending` when the clock was last read for it.
size_t sizeAtLastLook = 0;


}  // namespace

bool outputIsTerminal = false;
bool testMode = false;

void Send(std::string_view bytes) {
  if (pending.empty() && !bytes.empty()) pendingSince = dos::detail::MonotonicNs();
  pending.append(bytes);
}

void SendSoon() {
  if (pending.empty()) return;
  if (outputIsTerminal || testMode || pending.size() >= kGatherBytes) {
    SendPending();
    return;
  }
  // Most calls bring nothing new; the clock is read when something came.
  if (pending.size() == sizeAtLastLook) return;
  sizeAtLastLook = pending.size();
  if (dos::detail::MonotonicNs() - pendingSince >= kGatherNs) SendPending();
}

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
    done += static_cast<size_t>(n);
  }
  pending.clear();
  sizeAtLastLook = 0;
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
