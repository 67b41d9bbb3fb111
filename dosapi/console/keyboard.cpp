#include "dosapi/console/keyboard.h"

#include "dosapi/console/events.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>

#include "dosapi/console.h"
#include "dosapi/console/clock.h"
#include "dosapi/console/events.h"
#include "dosapi/console/keydecode.h"
#include "dosapi/console/output.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/signals.h"
#include "dosapi/console/terminal.h"

namespace con {
namespace detail {
namespace {

// How long the rest of an escape sequence may take before a lone Esc is
// taken as the Esc key.
constexpr int kEscapeWaitMs = 50;

constexpr int kTimedOut = -1;
constexpr int kEnded = -2;

std::deque<int> queue;  // DOS codes as ReadKey hands them out
KeyDecoder decoder;
uint64_t sequenceStart = 0;  // when the decoder began to wait
bool inputEnded = false;
int endKey = kEndOfInput;
bool breakPending = false;
BreakHandler breakHandler = nullptr;

std::string testInput;
size_t testPos = 0;

void DefaultBreak() {
  Stop();
  std::exit(255);
}

// One byte from the source: waits up to timeoutMs (-1: without end).
int ReadByte(int timeoutMs) {
  if (testMode) {
    if (testPos >= testInput.size()) return kEnded;
    return static_cast<uint8_t>(testInput[testPos++]);
  }
  uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (HandleTerminalEvents()) FlushScreen();
    int wait = -1;
    if (timeoutMs >= 0) {
      uint64_t now = NowMs();
      wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    pollfd fd = {0, POLLIN, 0};
    int r = ::poll(&fd, 1, wait);
    if (r < 0) {
      if (errno != EINTR) return kEnded;
      // A signal: a Ctrl+C at the terminal ends the wait as Ctrl-Break;
      // anything else redraws, then the wait goes on.
      if (dos::TakeInterruptBreak()) {
        breakPending = true;
        return kTimedOut;
      }
      continue;
    }
    if (r == 0) return kTimedOut;
    uint8_t b;
    ssize_t n = ::read(0, &b, 1);
    if (n == 1) return b;
    if (n == 0) return kEnded;
    if (errno == EINTR || errno == EAGAIN) continue;
    return kEnded;
  }
}

bool FullScreen() { return screen.mode == Mode::kFullScreen; }

void Queue(const DecodedKeys& keys) {
  for (int i = 0; i < keys.count; ++i) {
    int k = keys.key[i];
    if (k == 3 && FullScreen()) {
      breakPending = true;
    } else if (k == 0x1A && FullScreen() && !testMode && InputIsTerminal()) {
      SuspendNow();
    } else if (k >= kExtended) {
      queue.push_back(0);
      queue.push_back(k - kExtended);
    } else {
      queue.push_back(k);
    }
  }
}

// Reads until a key is queued; without `wait`, only what has arrived;
// with `drain`, everything that has arrived.
void Fetch(bool wait, bool drain = false) {
  EnterKeyMode();
  while ((drain || queue.empty()) && !inputEnded && !breakPending) {
    if (DecodeWaiting(decoder)) {
      uint64_t waited = NowMs() - sequenceStart;
      int left = waited >= kEscapeWaitMs ? 0 : kEscapeWaitMs - static_cast<int>(waited);
      int b = ReadByte(wait ? left : 0);
      if (b == kTimedOut && !wait && left > 0) return;  // decide later
      if (b < 0) {
        Queue(DecodeTimeout(decoder));
        if (b == kEnded) inputEnded = true;
      } else {
        Queue(DecodeByte(decoder, static_cast<uint8_t>(b)));
      }
      continue;
    }
    int b = ReadByte(wait ? -1 : 0);
    if (b == kTimedOut) return;
    if (b == kEnded) {
      inputEnded = true;
      return;
    }
    Queue(DecodeByte(decoder, static_cast<uint8_t>(b)));
    if (DecodeWaiting(decoder)) sequenceStart = NowMs();
  }
}

}  // namespace

uint64_t virtualClock = 0;

uint64_t NowMs() {
  if (testMode) return virtualClock;
  return static_cast<uint64_t>(dos::detail::MonotonicNs() / 1'000'000);
}

void ResetKeyboard() {
  queue.clear();
  decoder = KeyDecoder{};
  sequenceStart = 0;
  inputEnded = false;
  endKey = kEndOfInput;
  breakPending = false;
  breakHandler = nullptr;
  testInput.clear();
  testPos = 0;
  virtualClock = 0;
}

void SetTestInput(std::string_view bytes) {
  testInput.assign(bytes);
  testPos = 0;
  inputEnded = false;
}

void ActOnBreak() {
  // On a terminal Ctrl+C arrives as an interrupt, so the terminal's input is
  // never read ahead to look for it: what is typed meanwhile stays there, as
  // in the BIOS's buffer, for this program or for the next one it runs.
  if (dos::TakeInterruptBreak()) breakPending = true;
  if (!breakPending) return;
  breakPending = false;
  queue.clear();
  decoder = KeyDecoder{};
  // The line belongs on the user's screen, where it outlives the program.
  LeaveFullScreen();
  WriteText("^C\r\n");
  (breakHandler ? breakHandler : DefaultBreak)();
}

}  // namespace detail

using namespace detail;

int ReadKey() {
  dos::detail::NoteEvent();
  ActOnBreak();
  FlushScreen();
  while (queue.empty() && !inputEnded) {
    Fetch(true);
    ActOnBreak();  // a handler that returns lets the read go on
  }
  if (queue.empty()) return endKey;
  int k = queue.front();
  queue.pop_front();
  return k;
}

bool KeyPressed() {
  dos::detail::NoteEvent();
  ActOnBreak();
  FlushScreen();
  if (queue.empty()) {
    Fetch(false);
    if (breakPending) {
      ActOnBreak();
      Fetch(false);
    }
  }
  return !queue.empty() || inputEnded;
}

void SetEndOfInputKey(int code) { endKey = code; }
void SetBreakHandler(BreakHandler handler) { breakHandler = handler; }

void Delay(unsigned milliseconds) {
  FlushScreen();
  LeaveKeyMode();
  if (testMode) {
    virtualClock += milliseconds;
    return;
  }
  uint64_t deadline = NowMs() + milliseconds;
  // Keys typed meanwhile stay where they are, as in the BIOS's buffer, for
  // whichever program reads next.
  for (;;) {
    if (HandleTerminalEvents()) FlushScreen();
    uint64_t now = NowMs();
    if (now >= deadline) return;
    ::poll(nullptr, 0, static_cast<int>(deadline - now));
  }
}

}  // namespace con
