#include "dosapi/console/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dosapi/console.h"
#include "dosapi/console/keyboard.h"
#include "dosapi/console/lineout.h"
#include "dosapi/console/output.h"
#include "dosapi/console/render.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/signals.h"

namespace con {
namespace detail {
namespace {

constexpr char kEnterFull[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char kLeaveFull[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
// The Linux console has no alternate screen: the picture is cleared instead.
constexpr char kLeaveLinux[] = "\x1b[0m\x1b[?0c\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
constexpr char kLeaveLines[] = "\x1b[0m\x1b[?25h";

// The least time between two frames drawn while the program writes.
constexpr uint64_t kFrameMs = 20;

bool started = false;
bool inputTerminal = false;
volatile sig_atomic_t linuxConsole = 0;
uint64_t lastFrame = 0;
bool tooSmall = false;
termios saved;
termios rawFull;
termios rawKeys;

// Shared with the signal handlers.
volatile sig_atomic_t haveSaved = 0;   // `saved` holds the modes to give back
volatile sig_atomic_t wantAlt = 0;     // the picture belongs on the terminal
volatile sig_atomic_t wantRaw = 0;     // our modes belong on the terminal
volatile sig_atomic_t altActive = 0;   // the alternate screen is entered
volatile sig_atomic_t rawActive = 0;   // our modes are set
volatile sig_atomic_t linesTaken = 0;  // lines on a terminal: cursor may be hidden
volatile sig_atomic_t redraw = 0;

void WriteAll(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(1, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

bool InForeground() { return ::tcgetpgrp(0) == ::getpgrp(); }

// Async-signal-safe: puts the wanted modes and screen back after a resume.
void Retake() {
  if ((wantRaw || wantAlt) && inputTerminal && !InForeground()) return;
  if (wantRaw && !rawActive && haveSaved) {
    ::tcsetattr(0, TCSANOW, screen.mode == Mode::kFullScreen ? &rawFull : &rawKeys);
    rawActive = 1;
  }
  if (wantAlt && !altActive) {
    WriteAll(kEnterFull, sizeof kEnterFull - 1);
    altActive = 1;
  }
  redraw = 1;
}

void OnSuspend(int) {
  int savedErrno = errno;
  RestoreTerminalNow();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction action = {};
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnSuspend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  Retake();
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  Retake();
  errno = savedErrno;
}

void OnResize(int) { redraw = 1; }

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  dos::InstallSignalCleanup();
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  // SA_RESTART keeps the rest of the program (a read, a wait for a child)
  // undisturbed by a resize; poll() is never restarted, so a wait for a key
  // still wakes up and redraws.
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnSuspend;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  std::atexit(Stop);
}

bool TerminalSize(int& columns, int& rows) {
  winsize ws = {};
  if (::ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void MakeModes() {
  rawFull = saved;
  rawFull.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  rawFull.c_oflag &= ~OPOST;
  // The signal keys stay: Ctrl+C is Ctrl-Break through its interrupt, so
  // that it is seen while the program draws without reading ahead what the
  // user types (that belongs to whoever reads keys next, a child too).
  rawFull.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  rawFull.c_cflag &= ~(CSIZE | PARENB);
  rawFull.c_cflag |= CS8;
  rawFull.c_cc[VMIN] = 1;
  rawFull.c_cc[VTIME] = 0;
  // Lines: Ctrl+C still ends the program, output is still cooked.
  rawKeys = saved;
  rawKeys.c_iflag &= ~(ICRNL | IXON);
  rawKeys.c_lflag &= ~(ECHO | ICANON);
  rawKeys.c_cc[VMIN] = 1;
  rawKeys.c_cc[VTIME] = 0;
}

}  // namespace

bool InputIsTerminal() { return inputTerminal; }

void FlushScreen() {
  HandleTerminalEvents();
  if (screen.mode == Mode::kFullScreen && outputIsTerminal && !tooSmall && (testMode || altActive)) {
    Send(RenderFrame());
    if (!testMode) lastFrame = NowMs();
  }
  SendPending();
}

void FlushSoon() {
  if (testMode || !altActive || screen.mode != Mode::kFullScreen) return;
  if (NowMs() - lastFrame >= kFrameMs) FlushScreen();
}

bool HandleTerminalEvents() {
  if (!redraw) return false;
  redraw = 0;
  if (screen.mode != Mode::kFullScreen || !altActive) return false;
  int columns, rows;
  if (TerminalSize(columns, rows) && (columns < kColumns || rows < kRows)) {
    Send(RenderTooSmall(columns, rows));
    tooSmall = true;
  } else {
    Send(kEnterFull + 8);  // autowrap off, colours reset, screen cleared
    RenderInvalidate();
    tooSmall = false;
  }
  return true;
}

void SuspendNow() {
  FlushScreen();
  raise(SIGTSTP);
  FlushScreen();
}

void EnterKeyMode() {
  if (testMode || screen.mode != Mode::kLines || !haveSaved || rawActive) return;
  if (!InForeground()) return;
  wantRaw = 1;
  ::tcsetattr(0, TCSANOW, &rawKeys);
  rawActive = 1;
}

void LeaveKeyMode() {
  if (screen.mode != Mode::kLines || !wantRaw) return;
  wantRaw = 0;
  if (rawActive) ::tcsetattr(0, TCSADRAIN, &saved);
  rawActive = 0;
}

void StartForTests(bool terminal) {
  testMode = true;
  outputIsTerminal = terminal;
  inputTerminal = false;
  tooSmall = false;
  started = true;
  if (terminal && screen.mode == Mode::kFullScreen) Send(kEnterFull);
}

}  // namespace detail

using namespace detail;

void RestoreTerminalNow() {
  if (altActive && linuxConsole) {
    WriteAll(kLeaveLinux, sizeof kLeaveLinux - 1);
    altActive = 0;
  } else if (altActive) {
    WriteAll(kLeaveFull, sizeof kLeaveFull - 1);
    altActive = 0;
  } else if (linesTaken) {
    WriteAll(kLeaveLines, sizeof kLeaveLines - 1);
  }
  if (rawActive && haveSaved) ::tcsetattr(0, TCSADRAIN, &saved);
  rawActive = 0;
}

void Start(Mode mode) {
  if (started) Stop();
  ResetOutput();
  testMode = false;
  const char* video = std::getenv("DOS_VIDEO");
  ResetScreen(mode, video != nullptr && std::strcmp(video, "mono") == 0 ? 7 : 3);
  ResetKeyboard();
  outputIsTerminal = ::isatty(1) == 1;
  inputTerminal = ::isatty(0) == 1;
  tooSmall = false;
  const char* term = std::getenv("TERM");
  linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  RenderForLinuxConsole(linuxConsole);
  LineReset();
  RenderInvalidate();
  haveSaved = inputTerminal && ::tcgetattr(0, &saved) == 0;
  if (haveSaved) MakeModes();
  InstallHandlers();
  started = true;
  if (mode == Mode::kFullScreen) {
    dos::SetInterruptIsBreak(true);
    wantRaw = haveSaved;
    wantAlt = outputIsTerminal;
    Retake();
    // The first flush draws the whole picture anyway; on a terminal that is
    // too small it shows the message instead, as after a resize, and the
    // picture comes once the terminal is enlarged.
    int columns, rows;
    redraw = outputIsTerminal && TerminalSize(columns, rows) && (columns < kColumns || rows < kRows);
  } else {
    linesTaken = outputIsTerminal;
  }
}

void Stop() {
  if (!started) return;
  FlushScreen();
  if (screen.mode == Mode::kLines) LineFinish();
  SendPending();
  wantAlt = 0;
  wantRaw = 0;
  RestoreTerminalNow();
  linesTaken = 0;
  started = false;
  dos::SetInterruptIsBreak(false);
}

void Flush() { FlushScreen(); }

void LeaveFullScreen() {
  if (!started || screen.mode != Mode::kFullScreen) return;
  // What the picture still had pending goes nowhere: it is gone with the
  // alternate screen.
  SendPending();
  if (testMode) {
    if (outputIsTerminal) Send(kLeaveFull);
  } else {
    wantAlt = 0;
    wantRaw = 0;
    RestoreTerminalNow();
  }
  ResetScreen(Mode::kLines, screen.videoMode);
  screen.y = 1;
  LineReset();
  linesTaken = outputIsTerminal && !testMode;
  // Lines end at an interrupt, as the mover's do.
  if (!testMode) dos::SetInterruptIsBreak(false);
}

void ReleaseTerminal() {
  if (!started) return;
  FlushScreen();
  LeaveKeyMode();
  wantRaw = 0;
  if (rawActive && haveSaved) ::tcsetattr(0, TCSADRAIN, &saved);
  rawActive = 0;
}

void RetakeTerminal() {
  if (!started || testMode) return;
  if (screen.mode == Mode::kFullScreen) {
    wantRaw = haveSaved;
    Retake();
    // The child may have written anywhere: every cell is drawn again.
    redraw = 1;
  }
}

}  // namespace con
