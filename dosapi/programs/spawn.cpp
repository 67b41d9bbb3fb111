#include "dosapi/programs/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "dosapi/console/events.h"
#include "dosapi/console/output.h"

extern char** environ;

namespace dos::detail {
namespace {

// The interpreter line of a script: its program and at most one argument,
// as the host kernel reads it.
bool ScriptInterpreter(const std::string& path, std::vector<std::string>& argv) {
  // The host reads no more of a "#!" line than this either. A plain read,
  // as file streams would bring their locale machinery into every program.
  char head[256];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 2) return false;
  std::string line(head, static_cast<size_t>(n));
  line.resize(std::min(line.find('\n'), line.size()));
  if (line.compare(0, 2, "#!") != 0) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(" \t", 2);
  if (start == std::string::npos) return false;
  size_t end = line.find_first_of(" \t", start);
  argv.push_back(line.substr(start, end - start));
  if (end != std::string::npos) {
    size_t argStart = line.find_first_not_of(" \t", end);
    if (argStart != std::string::npos) {
      size_t argEnd = line.find_last_not_of(" \t");
      argv.push_back(line.substr(argStart, argEnd - argStart + 1));
    }
  }
  return true;
}

Result SpawnFailure(int err) {
  if (err == ENOENT || err == ENOTDIR) return Result::Error(kFileNotFound);
  if (err == EACCES || err == EPERM) return Result::Error(kAccessDenied);
  if (err == ENOEXEC) return Result::Error(11);  // invalid format
  return Result::Error(8);                       // insufficient memory
}

}  // namespace

std::vector<std::string> SplitTail(std::string_view tail) {
  size_t cr = tail.find('\r');
  if (cr != std::string_view::npos) tail = tail.substr(0, cr);
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < tail.size()) {
    size_t start = tail.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    size_t end = tail.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = tail.size();
    words.emplace_back(tail.substr(start, end - start));
    pos = end;
  }
  return words;
}

Result RunHost(const std::string& path, const std::vector<std::string>& args, int stdoutFd, int& exitCode) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return SpawnFailure(errno);
  if (!S_ISREG(st.st_mode)) return Result::Error(kAccessDenied);
  std::vector<std::string> argv;
  if (access(path.c_str(), X_OK) != 0) {
    if (!ScriptInterpreter(path, argv)) return Result::Error(kAccessDenied);
  }
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  // What we wrote comes before what the child writes.
  con::detail::SendPending();
  std::fflush(nullptr);
  // A Ctrl+C typed while the child runs is the child's, as a shell leaves it:
  // the waiting parent ignores it, and the child starts with the default
  // action unless the signal was ignored when we started (nohup).
  struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  bool waited = rc == 0;
  while (waited && waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) waited = false;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (rc != 0) return SpawnFailure(rc);
  if (!waited) return Result::Error(8);
  // The program may have changed any directory.
  NoteEvent();
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  return Result::Ok();
}

}  // namespace dos::detail
