// The real installer and its children (the command interpreter, the archive
// programs, the mover) killed together with SIGKILL in the middle of an
// installation, then run again with Enter for every question: every file
// ends whole in its place, with its date, the distribution directory holds
// its archives under their .DAT names again, and \CORV~1 is gone.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/sample.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The name of a process (its comm), also when it has ended and waits to
// be reaped.
std::string ProcessName(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  char buf[64];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  std::string name(buf, n > 0 ? static_cast<size_t>(n) : 0);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The names in a directory, or "(none)"; "-" when it is not there.
std::string Listing(const fs::path& dir, const std::set<std::string>& skip = {}) {
  if (!fs::exists(dir)) return "-";
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!skip.count(name)) names.insert(name + (e.is_directory() ? "/" : ""));
  }
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s.empty() ? "(none)" : s;
}

class KillInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = e2e::SampleMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    char tmpl[] = "/tmp/corv-install-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    a_ = root_ / "A";
    c_ = root_ / "C";
    fs::create_directories(c_);
    // What the killed processes leave without a parent comes to this one,
    // so that every one of them has ended before the next run.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Starts the installer of a distribution in a process group of its own,
  // in the distribution's directory on drive A:, with C: beside it; `keys`
  // is its standard input, its output goes to a file.
  pid_t Start(const fs::path& dir, const std::string& keys, const std::string& outName) {
    std::ofstream(root_ / "keys", std::ios::binary) << keys;
    const std::string drives = "A=" + a_.string() + ";C=" + c_.string();
    const std::string in = (root_ / "keys").string(), out = (root_ / outName).string();
    // The distribution's own installer, which starts the doscmd beside it.
    const std::string program = (dir / "install").string();
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("DOS_DRIVES", drives.c_str(), 1);
      unsetenv("COMSPEC");
      const int input = open(in.c_str(), O_RDONLY);
      const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(input, 0);
      dup2(output, 1);
      dup2(output, 2);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);  // also here, so that the group exists before the first look
    return pid;
  }

  // Kills the whole group and waits for all of it; the names of the
  // processes that the signal ended (those alive at that moment).
  static std::string KillGroup(pid_t pgid) {
    kill(-pgid, SIGKILL);
    std::string killed;
    for (;;) {
      siginfo_t info = {};
      if (waitid(P_PGID, static_cast<id_t>(pgid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        break;  // none left
      }
      if (info.si_code == CLD_KILLED) killed += (killed.empty() ? "" : " ") + ProcessName(info.si_pid);
      waitpid(info.si_pid, nullptr, 0);
    }
    return killed.empty() ? "(none)" : killed;
  }

  // Watches the installer until `ready` holds, then kills its group: the
  // processes killed, or empty when the installer ended first.
  static std::string KillWhen(pid_t pid, const std::function<bool()>& ready, int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      if (ready()) return KillGroup(pid);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        KillGroup(pid);
        return {};
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    KillGroup(pid);
    return {};
  }

  // What a killed run left, in a few lines: the distribution in dir but for
  // its programs, the temporary directory, the target.
  std::string Left(const fs::path& dir) const {
    return "  distribution: " + Listing(dir, {"CORV~1", "install", "TRAVOX", "doscmd"}) +
           "\n  A:\\CORV~1: " + Listing(a_ / "CORV~1") + "\n  C:\\CORV: " + Listing(c_ / "CORV") + "\n";
  }

  // The second run, from the distribution in dir, Enter for every question:
  // it completes, and all of source is in place.
  void RerunAndExpectWhole(const fs::path& dir, const fs::path& source, const fs::path& distribution) {
    const pid_t pid = Start(dir, std::string(64, '\r'), "out2");
    int status = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        KillGroup(pid);
        FAIL() << "the second run did not end";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(e2e::FileBytes(root_ / "out2"), e2e::kClosingLines);
    EXPECT_EQ(e2e::InstalledDifferences(source, c_ / "CORV"), "");
    EXPECT_EQ(e2e::DistributionDifferences(distribution, dir), "");
    EXPECT_FALSE(fs::exists(a_ / "CORV~1")) << Listing(a_ / "CORV~1");
  }

  // A distribution of the sample with one file of 64 MiB more in MAIN, so
  // that a kill can be timed into the middle of its writing, in dir (built
  // in root_/dist); its source.
  fs::path LargeDistribution(const fs::path& dir) {
    fs::path source = root_ / "source";
    fs::copy(e2e::SampleSource(), source, fs::copy_options::recursive);
    std::string data(kLarge, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(source / "MAIN" / "LARGE.BIN", std::ios::binary) << data;
    std::string err;
    EXPECT_TRUE(e2e::BuildDistribution(source, root_ / "dist", &err)) << err;
    e2e::CopyDistribution(root_ / "dist", dir);
    return source;
  }

  static constexpr size_t kLarge = 64u << 20;
  fs::path root_, a_, c_;
};

// The moment of a kill: a random time of the installer's work, or a random
// time in the life of the n-th start of one of its children (the opening
// of its program file in the distribution directory tells the start).
struct Moment {
  const char* child;  // empty: the installer itself
  int nth;            // 0: one of the eight starts (the command interpreter's), at random
  int lifeUs;         // about how long the child lives
};

const Moment kMoments[] = {
    {"", 0, 0},          {"MAIN.EXE", 1, 3600},    {"TRAVOX", 1, 2000}, {"DATA.EXE", 1, 3600},
    {"TRAVOX", 2, 2000}, {"DISPLAY.EXE", 1, 3600}, {"TRAVOX", 3, 2000}, {"HELP.EXE", 1, 3600},
    {"TRAVOX", 4, 2000}, {"doscmd", 0, 5500},
};

class KillAtRandom : public KillInstall, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KillAtRandom, TheRunAfterPutsEverythingInPlace) {
  const unsigned seed = GetParam();
  std::mt19937 random(seed);
  Moment moment = kMoments[(seed - 1) % std::size(kMoments)];
  const std::string child = moment.child;
  if (moment.nth == 0) moment.nth = 1 + static_cast<int>(random() % 8);
  // The installer's work, with the waits between its steps, is over in some
  // 2.5 s; then it shows "Installation Complete." for 3 s.
  const auto delay = std::chrono::microseconds(child.empty() ? random() % 2600000 : random() % moment.lifeUs);
  e2e::CopyDistribution(e2e::SampleDistribution(), a_);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, a_.c_str(), IN_OPEN), 0);

  const pid_t pid = Start(a_, std::string(64, '\r'), "out1");
  auto anchor = Clock::now();
  int starts = 0;
  const std::string killed = KillWhen(pid, [&] {
    alignas(struct inotify_event) char buf[4096];
    for (ssize_t n; starts < moment.nth && (n = read(watch, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        if (e->len > 0 && child == e->name && ++starts == moment.nth) anchor = Clock::now();
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      }
    }
    return (child.empty() || starts >= moment.nth) && Clock::now() - anchor >= delay;
  });
  close(watch);
  const std::string when = std::to_string(delay.count()) + " us after the start of " +
                           (child.empty() ? std::string("the installer") : child + " #" + std::to_string(moment.nth));
  std::printf("seed %u: %s\n%s", seed,
              killed.empty() ? "the run ended before the moment" : ("killed " + when + ": " + killed).c_str(),
              Left(a_).c_str());
  SCOPED_TRACE("seed " + std::to_string(seed) + ", killed " + when);
  RerunAndExpectWhole(a_, e2e::SampleSource(), e2e::SampleDistribution());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KillAtRandom, ::testing::Range(1u, 11u));

// The process of the group pgid that runs the program `name`, or 0.
pid_t Member(pid_t pgid, const std::string& name) {
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcessName(std::stoi(pid)) == name && getpgid(std::stoi(pid)) == pgid) return std::stoi(pid);
  }
  return 0;
}

// Whether the process has a file below dir open that holds more than
// nothing and less than `size` bytes: one it is in the middle of writing.
bool Writing(pid_t pid, const fs::path& dir, uintmax_t size) {
  std::error_code ec;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    struct stat st;
    if (!ec && target.starts_with(dir.string() + "/") && stat(fd.path().c_str(), &st) == 0 && st.st_size > 0 &&
        static_cast<uintmax_t>(st.st_size) < size) {
      return true;
    }
  }
  return false;
}

// An archive program killed while it writes a file leaves nothing of it
// under its name (nor, where the file system has unnamed files, under any
// name), and the next run puts it in place.
TEST_F(KillInstall, AnArchiveProgramKilledInTheMiddleOfAFile) {
  const fs::path source = LargeDistribution(a_);
  const pid_t pid = Start(a_, std::string(64, '\r'), "out1");
  pid_t unpacker = 0;
  const bool killed = !KillWhen(pid, [&] {
                         if (unpacker == 0) unpacker = Member(pid, "MAIN.EXE");
                         return unpacker != 0 && Writing(unpacker, a_ / "CORV~1", kLarge);
                       }).empty();
  std::printf("%s", Left(a_).c_str());
  if (!killed) GTEST_SKIP() << "the archive program was not caught writing LARGE.BIN";
  EXPECT_FALSE(fs::exists(a_ / "CORV~1" / "LARGE.BIN"));
  RerunAndExpectWhole(a_, source, root_ / "dist");
}

// Where the file system has no unnamed files, an archive program killed
// while it writes leaves the file under its temporary name: a hidden file
// that neither the mover nor the installer's emptying may take. A run of
// the same distribution writes that name again, but an installation of
// another one from the same drive (here the sample) would leave it, and
// with it \CORV~1, unless its first archive program cleared it.
TEST_F(KillInstall, ALeftoverOfAnArchiveProgramGoesInTheNextInstallation) {
  e2e::CopyDistribution(e2e::SampleDistribution(), a_ / "NEW");
  fs::create_directories(a_ / "CORV~1");
  const fs::path leftover = a_ / "CORV~1" / ".corv-part.LARGE.BIN";
  std::ofstream(leftover, std::ios::binary) << std::string(1 << 20, 'x');
  ASSERT_EQ(fs::file_size(leftover), size_t{1} << 20);
  // A whole installation, and \CORV~1 gone with the leftover in it.
  RerunAndExpectWhole(a_ / "NEW", e2e::SampleSource(), e2e::SampleDistribution());
  EXPECT_FALSE(fs::exists(leftover));
}

// The mover killed in the middle of a copy across drives: the copy is
// written unnamed, so nothing of it is left in the target, under its name
// or any other; the next run moves the file. A: and C: lie on one host
// file system, where the mover would move the file by one rename: the
// distribution's mover is the one that always copies.
TEST_F(KillInstall, TheMoverKilledInTheMiddleOfACopy) {
  const fs::path source = LargeDistribution(a_);
  const fs::path copying = fs::path(CORV_BUILD_DIR) / "tests" / "travox_copying";
  if (!fs::exists(copying)) GTEST_SKIP() << copying << " is not built";
  for (const fs::path& dir : {a_, root_ / "dist"}) {
    fs::copy_file(copying, dir / "TRAVOX", fs::copy_options::overwrite_existing);
  }
  const pid_t pid = Start(a_, std::string(64, '\r'), "out1");
  pid_t mover = 0;
  const bool killed = !KillWhen(pid, [&] {
                         if (mover == 0) mover = Member(pid, "TRAVOX");
                         return mover != 0 && Writing(mover, c_ / "CORV", kLarge);
                       }).empty();
  std::printf("%s", Left(a_).c_str());
  if (!killed) GTEST_SKIP() << "the mover was not caught copying LARGE.BIN";
  EXPECT_FALSE(fs::exists(c_ / "CORV" / "LARGE.BIN"));
  for (const fs::directory_entry& e : fs::directory_iterator(c_ / "CORV")) {
    EXPECT_TRUE(e.is_directory() || e.file_size() < kLarge) << e.path() << ": a part of LARGE.BIN";
  }
  RerunAndExpectWhole(a_, source, root_ / "dist");
}

// The installer killed while it copies a long READ.ME: no part of it takes
// the name, so a first installation has none, and one over an earlier
// installation keeps the earlier READ.ME whole; the next run copies it.
TEST_F(KillInstall, TheInstallerKilledInTheMiddleOfItsCopy) {
  fs::path source = root_ / "source";
  fs::copy(e2e::SampleSource(), source, fs::copy_options::recursive);
  std::string text(kLarge, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = "Corvaline reads like this.\r\n"[i % 28];
  std::ofstream(source / "READ.ME", std::ios::binary | std::ios::trunc) << text;
  std::string err;
  ASSERT_TRUE(e2e::BuildDistribution(source, root_ / "dist", &err)) << err;
  e2e::CopyDistribution(root_ / "dist", a_);
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier installation" : "a first installation");
    fs::remove_all(c_ / "CORV");
    if (earlier) {
      fs::create_directories(c_ / "CORV");
      std::ofstream(c_ / "CORV" / "READ.ME", std::ios::binary) << "an earlier READ.ME";
    }
    const pid_t pid = Start(a_, std::string(64, '\r'), "out1");
    const bool killed = !KillWhen(pid, [&] { return Writing(pid, c_ / "CORV", kLarge); }).empty();
    std::printf("%s", Left(a_).c_str());
    if (!killed) GTEST_SKIP() << "the installer was not caught copying READ.ME";
    if (earlier) {
      EXPECT_EQ(e2e::FileBytes(c_ / "CORV" / "READ.ME"), "an earlier READ.ME");
    } else {
      EXPECT_FALSE(fs::exists(c_ / "CORV" / "READ.ME"));
    }
    for (const fs::directory_entry& e : fs::directory_iterator(c_ / "CORV")) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".corv-part.")) << e.path();
    }
    RerunAndExpectWhole(a_, source, root_ / "dist");
  }
}

}  // namespace
