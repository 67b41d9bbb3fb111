// The real travox moving a few thousand files into a directory while
// another program races it there: woken by inotify at every file travox
// puts into the directory, it makes a file of the name travox is about to
// use next (in travox's spelling or in another case), while two busy loops
// share travox's processor. Every clash is answered N. None of the other
// program's files may be written over or deleted, no source file may be
// lost, and no run may end in an error of its own.
//
// CORV_RACE_TRAVOX names another travox to race (an older build, to show
// what this finds there).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/travox_proc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kRounds = 2;

std::string Travox() {
  const char* other = std::getenv("CORV_RACE_TRAVOX");
  return other && *other ? other : e2e::kTravox;
}

std::string SourceName(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "F%05d.TXT", i);
  return name;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string SourceContent(int i) {
  return "source " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 300, 's');
}
std::string TheirContent(const std::string& name) { return "theirs " + name; }

// The processors this test may use: travox and the busy loops on the
// first, the racing program on another where there is one.
std::vector<int> Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  return cpus;
}

void PinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

pid_t BusyLoop(int cpu) {
  const pid_t pid = fork();
  if (pid == 0) {
    PinTo(cpu);
    volatile uint64_t n = 0;
    for (;;) n = static_cast<uint64_t>(n) + 1;
  }
  return pid;
}

// The racing program: at each file travox puts into `dir`, it makes the
// next source name there, exclusively (so that it never writes over
// travox's file), every second one in lower case, after a short pause of
// its own that differs from file to file. Each name it made goes to
// `report`, a line each, as soon as made.
[[noreturn]] void Race(const fs::path& dir, int cpu, int report, int ready) {
  PinTo(cpu);
  const int in = inotify_init1(IN_CLOEXEC);
  if (in < 0 || inotify_add_watch(in, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(1);
  if (write(ready, "r", 1) != 1) _exit(1);
  std::set<std::string> mine;
  uint32_t jitter = 12345;
  alignas(struct inotify_event) char buf[64 * 1024];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n <= 0) _exit(n < 0 ? 1 : 0);
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buf + pos);
      pos += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      if (e->len == 0) continue;
      const std::string name = e->name;
      if (mine.count(name) != 0 || name.size() != 10) continue;
      const int i = std::atoi(name.c_str() + 1);
      if (i + 1 >= kFiles) continue;
      const std::string next = (i + 1) % 2 ? Lower(SourceName(i + 1)) : SourceName(i + 1);
      jitter = jitter * 1103515245u + 12345u;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(jitter >> 26);
      while (std::chrono::steady_clock::now() < until) {
      }
      const int fd = open((dir / next).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      const std::string content = TheirContent(next);
      const bool whole = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
      close(fd);
      if (!whole) _exit(1);
      mine.insert(next);
      const std::string line = next + "\n";
      if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    }
  }
}

struct Outcome {
  std::string output;
  std::vector<std::string> theirs;  // the names the racing program made
};

// One run: `program` from C:\SRC to `destination` (drive C or D), keys N.
Outcome RaceOnce(const e2e::TwoDrives& drives, const std::string& program, const std::string& destination,
                 const fs::path& destinationDir) {
  Outcome outcome;
  const std::vector<int> cpus = Processors();
  const int travoxCpu = cpus.empty() ? -1 : cpus.front();
  const int racerCpu = cpus.size() > 1 ? cpus[1] : travoxCpu;
  int report[2], ready[2], keys[2];
  if (pipe(report) != 0 || pipe(ready) != 0 || pipe(keys) != 0) return outcome;
  const pid_t racer = fork();
  if (racer == 0) {
    close(report[0]);
    close(ready[0]);
    Race(destinationDir, racerCpu, report[1], ready[1]);
  }
  close(report[1]);
  close(ready[1]);
  char r = 0;
  if (read(ready[0], &r, 1) != 1) ADD_FAILURE() << "the racing program did not start";
  close(ready[0]);
  // Every clash answered N; the keys are all there before the first.
  const std::string no(kFiles, 'n');
  if (write(keys[1], no.data(), no.size()) != static_cast<ssize_t>(no.size())) ADD_FAILURE() << "keys";
  close(keys[1]);
  const pid_t busy[2] = {BusyLoop(travoxCpu), BusyLoop(travoxCpu)};
  const fs::path output = drives.root / "output.txt";
  const pid_t travox = fork();
  if (travox == 0) {
    PinTo(travoxCpu);
    if (chdir(drives.c.c_str()) != 0) _exit(127);
    setenv("DOS_DRIVES", drives.Spec().c_str(), 1);
    unsetenv("DOS_HOST");
    unsetenv("windir");
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(keys[0], 0);
    dup2(out, 1);
    execl(program.c_str(), program.c_str(), "/L", "C:\\SRC\\*.TXT", destination.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  int status = 0;
  waitpid(travox, &status, 0);
  for (pid_t b : busy) kill(b, SIGKILL);
  for (pid_t b : busy) waitpid(b, nullptr, 0);
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
  std::string names;
  char buf[4096];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) names.append(buf, static_cast<size_t>(n));
  close(report[0]);
  std::istringstream lines(names);
  for (std::string name; std::getline(lines, name);) outcome.theirs.push_back(name);
  outcome.output = e2e::ReadFile(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "travox ended with status " << status;
  return outcome;
}

TEST(Race, AnotherProgramsFilesAreNeverWrittenOverOrDeleted) {
  if (access(Travox().c_str(), X_OK) != 0) GTEST_SKIP() << Travox() << " is not built";
  // C: and D: lie on one host file system, where a move across them is one
  // rename; the travox that always copies across drives races as well.
  const std::string copying = std::string(CORV_BUILD_DIR) + "/tests/travox_copying";
  struct Mode {
    const char* what;
    std::string program;
    std::string destination;
    bool oneDrive;
  } modes[] = {{"across drives", Travox(), "D:\\DST", false},
               {"across drives, copying", copying, "D:\\DST", false},
               {"one drive", Travox(), "C:\\DST", true}};
  int overwritten = 0, deleted = 0, lost = 0, failedRuns = 0;
  for (const Mode& mode : modes) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(mode.what) + ", round " + std::to_string(round + 1));
      e2e::TwoDrives drives;
      const fs::path source = drives.c / "SRC";
      const fs::path destination = (mode.oneDrive ? drives.c : drives.d) / "DST";
      fs::create_directories(source);
      fs::create_directories(destination);
      for (int i = 0; i < kFiles; ++i) e2e::WriteFile(source / SourceName(i), SourceContent(i));
      if (access(mode.program.c_str(), X_OK) != 0) {
        std::printf("race, %s: %s is not built\n", mode.what, mode.program.c_str());
        break;
      }
      const Outcome outcome = RaceOnce(drives, mode.program, mode.destination, destination);
      // The run's own word: it ran to its end, with no error of its own.
      const bool finished = outcome.output.find("Finished!") != std::string::npos;
      const bool erred = outcome.output.find("Error #") != std::string::npos ||
                         outcome.output.find("Insufficient Disk Space") != std::string::npos;
      EXPECT_TRUE(finished && !erred) << outcome.output.substr(outcome.output.size() > 600 ? outcome.output.size() - 600
                                                                                           : 0);
      failedRuns += !finished || erred;
      // The other program's files, each as it made it.
      int theirsChanged = 0, theirsGone = 0;
      for (const std::string& name : outcome.theirs) {
        const fs::path p = destination / name;
        if (!fs::exists(p)) {
          ++theirsGone;
        } else if (e2e::ReadFile(p) != TheirContent(name)) {
          ++theirsChanged;
        }
      }
      EXPECT_EQ(theirsChanged, 0) << "of the other program's " << outcome.theirs.size() << " files";
      EXPECT_EQ(theirsGone, 0) << "of the other program's " << outcome.theirs.size() << " files";
      overwritten += theirsChanged;
      deleted += theirsGone;
      // Every source file at its source, or whole at the destination.
      int sourcesLost = 0, moved = 0;
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = SourceName(i);
        if (fs::exists(source / name) && e2e::ReadFile(source / name) == SourceContent(i)) continue;
        if (fs::exists(destination / name) && e2e::ReadFile(destination / name) == SourceContent(i)) {
          ++moved;
          continue;
        }
        ++sourcesLost;
      }
      EXPECT_EQ(sourcesLost, 0);
      lost += sourcesLost;
      std::printf("race, %s, round %d: the other program made %zu files; travox moved %d of %d%s\n", mode.what,
                  round + 1, outcome.theirs.size(), moved, kFiles, finished && !erred ? "" : ", then failed");
    }
  }
  std::printf("race: %d of the other program's files written over, %d deleted, %d sources lost, %d runs failed\n",
              overwritten, deleted, lost, failedRuns);
}

}  // namespace
