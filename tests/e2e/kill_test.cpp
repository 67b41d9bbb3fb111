// The real travox, killed in the middle of a cross-drive move: no file may
// be lost, and an interrupted copy leaves no partial file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/travox_proc.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";
// The drives here lie on one host file system, where travox moves a file
// by one rename: what a kill does to a copy is seen with the travox that
// always copies across drives.
const std::string kCopying = std::string(CORV_BUILD_DIR) + "/tests/travox_copying";

// A sandbox with two drive directories, removed at the end.
struct Sandbox {
  fs::path root;
  fs::path c, d;
  Sandbox() {
    char pattern[] = "/tmp/travox-kill-XXXXXX";
    root = mkdtemp(pattern);
    c = root / "c";
    d = root / "d";
    fs::create_directories(c / "SRC");
    fs::create_directories(d / "DST");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string Drives() const { return "C=" + c.string() + ";D=" + d.string(); }
};

// The content of file i: its own bytes, so a swap or a cut shows.
std::string Content(int i, size_t size) {
  std::string data(size, '\0');
  uint32_t x = 2654435761u * static_cast<uint32_t>(i + 1);
  for (char& ch : data) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  return data;
}

// In one read: the files here are large, and a test built with the
// sanitizers reads byte by byte slowly.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::error_code ec;
  const uintmax_t size = fs::file_size(p, ec);
  if (!in || ec) return {};
  std::string data(size, '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Starts travox (or `program`) in drive C's directory with the two words,
// its standard input and output away from any terminal.
pid_t StartTravox(const Sandbox& box, const std::vector<std::string>& words, const std::string& program = kTravox) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.c.c_str()) != 0) _exit(127);
    setenv("DOS_DRIVES", box.Drives().c_str(), 1);
    unsetenv("DOS_HOST");
    unsetenv("windir");
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// True while the child has not ended (it is not reaped here).
bool Alive(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct Plan {
  std::vector<std::string> names;
  std::vector<size_t> sizes;
};

Plan MakeFiles(const Sandbox& box, int count) {
  Plan plan;
  std::mt19937 random(7);
  for (int i = 0; i < count; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%04d.DAT", i);
    // Mostly small files, some of several copy blocks, some empty.
    size_t size = random() % 3 == 0 ? 300000 + random() % 200000 : random() % 5000;
    if (i % 50 == 0) size = 0;
    plan.names.push_back(name);
    plan.sizes.push_back(size);
    WriteAll(box.c / "SRC" / name, Content(i, size));
  }
  return plan;
}

// Every file at its source, untouched, or whole at its destination.
void ExpectNoFileLost(const Sandbox& box, const Plan& plan, const std::string& when) {
  for (size_t i = 0; i < plan.names.size(); ++i) {
    const fs::path source = box.c / "SRC" / plan.names[i];
    const fs::path destination = box.d / "DST" / plan.names[i];
    const std::string want = Content(static_cast<int>(i), plan.sizes[i]);
    if (fs::exists(source)) {
      EXPECT_EQ(ReadAll(source), want) << plan.names[i] << " changed at its source, " << when;
    } else {
      ASSERT_TRUE(fs::exists(destination)) << plan.names[i] << " lost, " << when;
      EXPECT_EQ(ReadAll(destination), want) << plan.names[i] << " not whole, " << when;
    }
  }
}

bool Ready() { return access(kTravox.c_str(), X_OK) == 0 && access(kCopying.c_str(), X_OK) == 0; }

TEST(KillDuringMove, NoSourceFileIsEverLost) {
  if (!Ready()) GTEST_SKIP() << "build/bin/travox is not built";
  constexpr int kFiles = 200;
  // One whole run first, to learn how long a move takes.
  double fullSeconds = 0;
  {
    Sandbox box;
    const Plan plan = MakeFiles(box, kFiles);
    const auto start = Clock::now();
    const int status = WaitStatus(StartTravox(box, {"C:\\SRC\\*.*", "D:\\DST"}));
    fullSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectNoFileLost(box, plan, "after a whole run");
    for (const std::string& name : plan.names) {
      EXPECT_FALSE(fs::exists(box.c / "SRC" / name)) << name << " not moved";
    }
  }
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> at(0.0, fullSeconds);
  for (int round = 0; round < 12; ++round) {
    Sandbox box;
    const Plan plan = MakeFiles(box, kFiles);
    const double delay = at(random);
    const pid_t pid = StartTravox(box, {"C:\\SRC\\*.*", "D:\\DST"});
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(pid, SIGKILL);
    WaitStatus(pid);
    ExpectNoFileLost(box, plan, "killed after " + std::to_string(delay) + " s");
    // What is left moves on a second run, and then every file is whole.
    const int status = WaitStatus(StartTravox(box, {"/O", "C:\\SRC\\*.*", "D:\\DST"}));
    ASSERT_TRUE(WIFEXITED(status));
    for (size_t i = 0; i < plan.names.size(); ++i) {
      EXPECT_FALSE(fs::exists(box.c / "SRC" / plan.names[i])) << plan.names[i];
      EXPECT_EQ(ReadAll(box.d / "DST" / plan.names[i]), Content(static_cast<int>(i), plan.sizes[i]))
          << plan.names[i] << " after the second run";
    }
  }
}

// The names of a directory other than `name`.
std::vector<std::string> OtherNames(const fs::path& dir, const std::string& name) {
  std::vector<std::string> others;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != name) others.push_back(e.path().filename().string());
  }
  return others;
}

// travox /O killed at random moments while it writes a large file over an
// old one across drives, and at the moment it is caught in the middle of
// the copy: under the name there is always the old file whole or the new
// one whole, never a part; what a kill may leave besides is under the
// temporary prefix, and the next move into the directory removes it.
TEST(KillDuringOverwrite, TheOldFileOrTheNewOneWholeNeverAPart) {
  if (!Ready()) GTEST_SKIP() << "build/bin/travox is not built";
  constexpr size_t kSize = size_t{64} << 20;
  const std::string fresh = Content(1, kSize), old = Content(2, kSize);
  const std::vector<std::string> words = {"/O", "C:\\SRC\\BIG.DAT", "D:\\DST"};
  double fullSeconds = 0;
  {
    Sandbox box;
    WriteAll(box.c / "SRC" / "BIG.DAT", fresh);
    WriteAll(box.d / "DST" / "BIG.DAT", old);
    const auto start = Clock::now();
    const int status = WaitStatus(StartTravox(box, words, kCopying));
    fullSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadAll(box.d / "DST" / "BIG.DAT"), fresh);
  }
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> at(0.0, fullSeconds);
  int caught = 0;
  for (int round = 0; round < 16; ++round) {
    Sandbox box;
    WriteAll(box.c / "SRC" / "BIG.DAT", fresh);
    WriteAll(box.d / "DST" / "BIG.DAT", old);
    const bool aimed = round % 2 == 1;
    const double delay = at(random);
    const pid_t pid = StartTravox(box, words, kCopying);
    std::string when = "after " + std::to_string(delay) + " s";
    if (aimed) {
      when = "in the middle of the copy";
      const auto deadline = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < deadline && Alive(pid) && !e2e::WritingInto(pid, box.d / "DST", kSize)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      caught += e2e::WritingInto(pid, box.d / "DST", kSize);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
    kill(pid, SIGKILL);
    WaitStatus(pid);
    SCOPED_TRACE("killed " + when);
    const std::string there = ReadAll(box.d / "DST" / "BIG.DAT");
    EXPECT_TRUE(there == old || there == fresh) << "a part of " << there.size() << " bytes under the name";
    if (fs::exists(box.c / "SRC" / "BIG.DAT")) {
      EXPECT_EQ(ReadAll(box.c / "SRC" / "BIG.DAT"), fresh);
    }
    for (const std::string& other : OtherNames(box.d / "DST", "BIG.DAT")) {
      EXPECT_EQ(other.rfind(".corv-part.", 0), 0u) << other;
    }
    // The next move puts the file in place and clears what the kill left.
    const int status = WaitStatus(StartTravox(box, words, kCopying));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadAll(box.d / "DST" / "BIG.DAT"), fresh);
    EXPECT_EQ(OtherNames(box.d / "DST", "BIG.DAT"), std::vector<std::string>{});
  }
  std::printf("caught in the middle of the copy in %d of 8 aimed rounds\n", caught);
}

// What a killed copy left under the temporary prefix goes with the next
// move into that directory; a file under the prefix whose lock a running
// copy holds (here this test stands for it) stays, and so does everything
// else of the directory.
TEST(KillDuringOverwrite, TheNextMoveRemovesLeftoversButNoFileInUse) {
  if (!Ready()) GTEST_SKIP() << "build/bin/travox is not built";
  Sandbox box;
  WriteAll(box.c / "SRC" / "A.DAT", "a");
  WriteAll(box.d / "DST" / ".corv-part.4711-1", "what a killed copy left");
  WriteAll(box.d / "DST" / ".corv-part.4712-1", "a copy still in progress");
  WriteAll(box.d / "DST" / ".profile", "the user's");
  const int held = open((box.d / "DST" / ".corv-part.4712-1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const int status = WaitStatus(StartTravox(box, {"C:\\SRC\\*.*", "D:\\DST"}));
  close(held);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> names = OtherNames(box.d / "DST", "");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".corv-part.4712-1", ".profile", "A.DAT"}));
  EXPECT_EQ(ReadAll(box.d / "DST" / ".corv-part.4712-1"), "a copy still in progress");
}

// Ctrl+C, SIGTERM and SIGHUP in the middle of the copy of a large file:
// the half-written destination goes, the source stays whole.
TEST(InterruptedCopy, RemovesThePartialFile) {
  if (!Ready()) GTEST_SKIP() << "build/bin/travox is not built";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Sandbox box;
    const size_t size = 256u << 20;
    {
      // Sparse source, so that making it costs nothing.
      std::ofstream out(box.c / "SRC" / "BIG.DAT", std::ios::binary);
      out.seekp(static_cast<std::streamoff>(size - 1));
      out.put('x');
    }
    const fs::path destination = box.d / "DST" / "BIG.DAT";
    const pid_t pid = StartTravox(box, {"C:\\SRC\\BIG.DAT", "D:\\DST"}, kCopying);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool copying = false;
    while (!copying && Clock::now() < deadline && Alive(pid)) {
      copying = e2e::WritingInto(pid, box.d / "DST", size);
      if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, sig);
    const int status = WaitStatus(pid);
    if (!copying) GTEST_SKIP() << "the copy ended before it could be interrupted";
    std::error_code ec;
    const fs::path source = box.c / "SRC" / "BIG.DAT";
    if (fs::exists(source)) {
      EXPECT_EQ(fs::file_size(source), size) << "signal " << sig;
      const bool partialLeft = fs::exists(destination) && fs::file_size(destination) < size;
      EXPECT_FALSE(partialLeft) << "signal " << sig << " left a partial copy";
    } else {
      EXPECT_EQ(fs::file_size(destination, ec), size) << "signal " << sig << ": file lost";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
  }
}

}  // namespace
