/*
 * Runs programs in a terminal of 80 by 25 held by tmux, and lets a test type into it and read its
 * screen. Every operation is a separate tmux client started through Run, which captures its output
 * and limits its time. TmuxStart must come first, because it fills in the server and target names
 * that the other calls pass on; TmuxStop ends that server.
 */
#include "tests/e2e/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

namespace e2e {
namespace {

// A socket name of its own keeps the server apart from the user's tmux, and /dev/null as
// configuration keeps personal settings out.
std::vector<std::string> Base(const Tmux& t) { return {"tmux", "-L", t.server, "-f", "/dev/null"}; }

int TmuxRun(const Tmux& t, std::vector<std::string> args, std::string* out = nullptr, int timeoutMs = 10000) {
  std::vector<std::string> argv = Base(t);
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, out, timeoutMs);
}

std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// Returns the child's exit status, 127 when the program cannot be executed, or 128 plus the signal
// number, so 143 after SIGTERM (15). A timeout or a failed pipe or fork gives -1.
int Run(const std::vector<std::string>& argv, std::string* output, int timeoutMs) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  // Lets drain stop when the pipe is empty; a blocking read would hang as long as a started server
  // keeps the other end open.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string out;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  };
  int status = 0;
  bool killed = false;
  // The child's end of the pipe may live on in a server it started, so the
  // child's exit, not the pipe's end, finishes the run.
  for (;;) {
    pollfd p = {fds[0], POLLIN, 0};
    poll(&p, 1, 10);
    // Emptying the pipe in each round keeps a child with much output from blocking on a full pipe
    // and never exiting.
    drain();
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    // A negative timeout means no limit.
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      killed = true;
      break;
    }
  }
  // Picks up what the child wrote between the last drain and its exit.
  drain();
  close(fds[0]);
  if (output != nullptr) *output = out;
  if (killed) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool HaveTmux() { return Run({"tmux", "-V"}) == 0; }

bool TmuxStart(Tmux& t, const std::string& name, const std::string& command) {
  // A fresh name every time: a server just killed may still hold its socket.
  static int started = 0;
  // The process id separates test programs running at the same time, the counter the starts within
  // one: the second start in process 4321 ends in "-4321-2".
  t.server = "corv-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++started);
  t.target = "t";
  // With -d the client returns once the session exists, which does not mean that the command has
  // drawn anything yet.
  return TmuxRun(t, {"new-session", "-d", "-s", t.target, "-x", "80", "-y", "25", command}) == 0;
}

void TmuxStop(Tmux& t) {
  if (t.server.empty()) return;
  TmuxRun(t, {"kill-server"});
  // The empty name makes a second stop do nothing.
  t.server.clear();
}

bool TmuxKeys(const Tmux& t, const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", t.target};
  args.insert(args.end(), keys.begin(), keys.end());
  return TmuxRun(t, args) == 0;
}

bool TmuxText(const Tmux& t, const std::string& text) {
  // -l sends the text literally: "Enter" types five letters here, but presses the key in TmuxKeys.
  return TmuxRun(t, {"send-keys", "-t", t.target, "-l", text}) == 0;
}

std::string TmuxCapture(const Tmux& t) {
  std::string out;
  TmuxRun(t, {"capture-pane", "-p", "-t", t.target}, &out);
  return out;
}

std::string TmuxDisplay(const Tmux& t, const std::string& format) {
  std::string out;
  TmuxRun(t, {"display-message", "-p", "-t", t.target, format}, &out);
  // Without the line end removed, TmuxPaneModes would pass stty a device name that does not exist.
  return Chomp(out);
}

bool TmuxWaitFor(const Tmux& t, const std::string& regex, int timeoutMs, std::string* screen) {
  std::regex re(regex, std::regex::extended);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string shot;
  for (;;) {
    shot = TmuxCapture(t);
    if (std::regex_search(shot, re)) break;
    // Checked after the capture, so even a timeout of 0 looks at the screen once.
    if (std::chrono::steady_clock::now() >= deadline) {
      if (screen != nullptr) *screen = shot;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (screen != nullptr) *screen = shot;
  return true;
}

std::string TmuxPaneTty(const Tmux& t) { return TmuxDisplay(t, "#{pane_tty}"); }

std::string TmuxPaneModes(const Tmux& t) {
  std::string out;
  Run({"stty", "-F", TmuxPaneTty(t), "-a"}, &out);
  return out;
}

bool TmuxResize(const Tmux& t, int columns, int rows) {
  return TmuxRun(t, {"resize-window", "-t", t.target, "-x", std::to_string(columns), "-y", std::to_string(rows)}) == 0;
}

bool TmuxSignal(const Tmux& t, const std::string& channel) { return TmuxRun(t, {"wait-for", "-S", channel}) == 0; }

bool TmuxWaitChannel(const Tmux& t, const std::string& channel, int timeoutMs) {
  // The client blocks until the channel is signalled; at the timeout Run kills it and its -1
  // becomes false.
  return TmuxRun(t, {"wait-for", channel}, nullptr, timeoutMs) == 0;
}

}  // namespace e2e
