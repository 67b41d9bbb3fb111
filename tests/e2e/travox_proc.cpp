/*
 * Runs the travox binary as a child process for end-to-end tests and talks to it over pipes.
 * StartTravox forks and keeps the pipe ends in Travox; the read functions then poll the output and
 * append what comes to `seen`, which ReadUntil searches. Finish closes the key pipe, drains the
 * output and reaps the child, while the destructor kills whatever was not finished. Waits are cut
 * into pieces against one steady-clock deadline, so a slow trickle of output cannot stretch a
 * timeout.
 */
#include "tests/e2e/travox_proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Never negative: poll takes a negative timeout as "wait for ever", so a passed deadline must come
// out as 0.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// One read of what has come; false when the output has ended or nothing
// came before the deadline.
bool ReadSome(Travox& t, Clock::time_point deadline, bool* ended) {
  *ended = false;
  if (t.output < 0) return false;
  pollfd p = {t.output, POLLIN, 0};
  const int r = poll(&p, 1, MsLeft(deadline));
  // A signal cut the wait short. This counts as progress, so the caller goes round again with the
  // time that is left.
  if (r < 0 && errno == EINTR) return true;
  if (r <= 0) return false;
  char buf[65536];
  const ssize_t n = read(t.output, buf, sizeof buf);
  // Zero is the end of the output. Setting the descriptor to -1 also stops the drain loop in
  // Finish and keeps the destructor from closing it twice.
  if (n <= 0) {
    close(t.output);
    t.output = -1;
    *ended = true;
    return false;
  }
  t.seen.append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

TwoDrives::TwoDrives() {
  // A writable array, because mkdtemp puts the unique name over the X's in place.
  char pattern[] = "/tmp/travox-e2e-XXXXXX";
  root = mkdtemp(pattern);
  c = root / "c";
  d = root / "d";
  fs::create_directories(c);
  fs::create_directories(d);
}

TwoDrives::~TwoDrives() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

std::string TwoDrives::Spec(const std::string& optionsOfD) const {
  return "C=" + c.string() + ";D=" + d.string() + optionsOfD;
}

Travox::~Travox() {
  if (keys >= 0) close(keys);
  if (output >= 0) close(output);
  // Finish sets pid to -1 after reaping, so a finished child is neither signalled nor waited for
  // again.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool StartTravox(Travox& t, const TwoDrives& drives, const std::string& spec, const std::vector<std::string>& words,
                 const std::string& outputFile) {
  // `out` stays at -1 when the output goes to a file, which is how Travox::output comes to say
  // "nothing to read".
  int in[2], out[2] = {-1, -1};
  if (pipe(in) != 0) return false;
  if (outputFile.empty() && pipe(out) != 0) return false;
  std::vector<std::string> argv = {kTravox};
  argv.insert(argv.end(), words.begin(), words.end());
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(drives.c.c_str()) != 0) _exit(127);
    // The environment is changed after the fork, so the test process keeps its own.
    setenv("DOS_DRIVES", spec.c_str(), 1);
    unsetenv("DOS_HOST");
    unsetenv("windir");
    const int o = outputFile.empty() ? out[1] : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in[0], 0);
    dup2(o, 1);
    // Signals as a shell gives them to a job.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Only a failed exec comes back. StartTravox has returned true by then, so the failure shows
    // up as exit code 127 in the status from Finish.
    execv(kTravox.c_str(), cargv.data());
    _exit(127);
  }
  close(in[0]);
  // The parent must drop its copy of the write end, or its reads would not see the end of the
  // output when the child exits.
  if (out[1] >= 0) close(out[1]);
  t.pid = pid;
  t.keys = in[1];
  t.output = out[0];
  return true;
}

bool SendKeys(Travox& t, const std::string& keys) {
  return t.keys >= 0 && write(t.keys, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool ReadUntil(Travox& t, const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  while (t.seen.find(text) == std::string::npos) {
    // A false from ReadSome is final only if the output has ended or the time is up.
    if (!ReadSome(t, deadline, &ended) && (ended || MsLeft(deadline) == 0)) return false;
  }
  return true;
}

bool ReadFor(Travox& t, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  while (MsLeft(deadline) > 0) {
    ReadSome(t, deadline, &ended);
    if (ended) return false;
  }
  return true;
}

int Finish(Travox& t, int timeoutMs) {
  if (t.keys >= 0) {
    close(t.keys);
    t.keys = -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  while (t.output >= 0 && MsLeft(deadline) > 0) ReadSome(t, deadline, &ended);
  while (Running(t) && MsLeft(deadline) > 0) usleep(1000);
  // The kill makes sure that the blocking waitpid below returns.
  if (Running(t)) kill(t.pid, SIGKILL);  // it would not end
  int status = -1;
  waitpid(t.pid, &status, 0);
  t.pid = -1;
  return status;
}

bool Running(const Travox& t) {
  if (t.pid <= 0) return false;
  siginfo_t info = {};
  // WNOWAIT leaves the ended child unreaped, so Finish can still collect its status. With WNOHANG
  // a child that still runs leaves si_pid at 0.
  return waitid(P_PID, static_cast<id_t>(t.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

bool WritingInto(pid_t pid, const std::filesystem::path& dir, uintmax_t size, uintmax_t atLeast) {
  std::error_code ec;
  // The closing slash keeps a sibling such as "/x/d2" from matching "/x/d".
  const std::string prefix = dir.string() + "/";
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    // An unnamed file shows as the directory's "/#INODE (deleted)".
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    // stat goes through the /proc link to the open file itself, so it works without a name too.
    // With size 1000 and atLeast 1, lengths from 1 to 999 count.
    struct stat st;
    if (!ec && target.starts_with(prefix) && stat(fd.path().c_str(), &st) == 0 &&
        static_cast<uintmax_t>(st.st_size) >= atLeast && static_cast<uintmax_t>(st.st_size) < size) {
      return true;
    }
  }
  return false;
}

}  // namespace e2e
