// Host calls of the real travox moving files on one drive, counted by
// strace: what a move of 2N files costs beyond a move of N files, per
// file, so that the count cannot creep back up unseen.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// A sandbox with drive C holding SRC and DST, removed at the end.
struct Sandbox {
  fs::path root;
  Sandbox() {
    char pattern[] = "/tmp/travox-calls-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "SRC");
    fs::create_directories(root / "DST");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Host names of every form a move keeps: plain upper case, lower case (a
// case-insensitive match that keeps its spelling) and long names seen
// through aliases.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[64];
    switch (i % 3) {
      case 0:
        std::snprintf(name, sizeof name, "F%06d.TXT", i);
        break;
      case 1:
        std::snprintf(name, sizeof name, "g%06d.txt", i);
        break;
      default:
        std::snprintf(name, sizeof name, "A long name %06d.txt", i);
        break;
    }
    names.emplace_back(name);
  }
  return names;
}

// Runs travox under strace with the mask and destination; the total of
// host calls it made. -1 when strace could not trace it.
long CountedRun(const Sandbox& box, const std::string& mask, const std::string& destination) {
  const fs::path summary = box.root / "calls.log";  // no name a mask of *.TXT takes
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.root.c_str()) != 0) _exit(127);
    setenv("DOS_DRIVES", ("C=" + box.root.string()).c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-f", "-c", "-U", "name,calls", "-o", summary.c_str(), kTravox.c_str(), "/L",
           mask.c_str(), destination.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::ifstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    long calls = 0;
    if (words >> name >> calls && name == "total") return calls;
  }
  return -1;
}

size_t FilesIn(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

// The calls of moving `count` files from C:\SRC into the directory `to`
// of C: (empty: the drive's root) and back: {there, back}.
std::pair<long, long> MoveThereAndBack(int count, const std::string& to) {
  Sandbox box;
  for (const std::string& name : Names(count)) std::ofstream(box.root / "SRC" / name) << "x";
  const long there = CountedRun(box, "C:\\SRC\\*.TXT", "C:\\" + to);
  const fs::path dst = to.empty() ? box.root : box.root / to;
  EXPECT_EQ(FilesIn(dst), static_cast<size_t>(count) + (to.empty() ? 1 : 0));  // the root holds strace's summary
  const long back = CountedRun(box, "C:\\" + (to.empty() ? std::string() : to + "\\") + "*.TXT", "C:\\SRC");
  EXPECT_EQ(FilesIn(box.root / "SRC"), static_cast<size_t>(count));
  // The names came back as they were.
  for (const std::string& name : Names(count)) EXPECT_TRUE(fs::exists(box.root / "SRC" / name)) << name;
  return {there, back};
}

// Each file needs the rename and one reading of the directories' watch,
// which tells of the rename and of any other program's change meanwhile
// (a file of the name in another spelling); the test whether the
// destination name is taken is answered by the destination's table, kept
// current by that reading. Reading a directory of more entries, and the
// memory for them, take a few calls more, hence the small allowance
// beyond three a file.
TEST(HostCalls, OneDriveMoveCostsAtMostThreeCallsAFile) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing (install strace)";
  constexpr int kFiles = 1500;
  // The drive's root is no directory that a walk passes through: its table
  // alone tells that the drive is there.
  for (const std::string to : {"DST", ""}) {
    SCOPED_TRACE(to.empty() ? "into the drive's root" : "into a directory");
    const auto [thereOne, backOne] = MoveThereAndBack(kFiles, to);
    const auto [thereTwo, backTwo] = MoveThereAndBack(2 * kFiles, to);
    if (thereOne < 0 || thereTwo < 0) GTEST_SKIP() << "strace cannot trace here";
    const double perFileThere = static_cast<double>(thereTwo - thereOne) / kFiles;
    const double perFileBack = static_cast<double>(backTwo - backOne) / kFiles;
    std::printf("host calls a file (%s): there %.3f, back %.3f (%ld and %ld calls for %d files)\n",
                to.empty() ? "root" : to.c_str(), perFileThere, perFileBack, thereTwo, backTwo, 2 * kFiles);
    EXPECT_LE(perFileThere, 3.02);
    EXPECT_LE(perFileBack, 3.02);
  }
}

}  // namespace
