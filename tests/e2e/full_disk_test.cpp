// The real travox moving onto a real file system that fills up: a small
// tmpfs, mounted when the tests run as root (skipped otherwise).
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FullDisk, SmallTmpfsDestination) {
  if (access(kTravox.c_str(), X_OK) != 0) GTEST_SKIP() << "build/bin/travox is not built";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  char pattern[] = "/tmp/travox-full-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path c = root / "c", d = root / "d";
  fs::create_directories(c / "SRC");
  fs::create_directories(d);
  if (mount("tmpfs", d.c_str(), "tmpfs", 0, "size=1m") != 0) {
    fs::remove_all(root);
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  fs::create_directories(d / "DST");
  const std::vector<std::string> names = {"A.DAT", "B.DAT", "C.DAT"};
  for (size_t i = 0; i < names.size(); ++i) {
    std::ofstream(c / "SRC" / names[i], std::ios::binary) << std::string(size_t{400} * 1024, char('a' + i));
  }

  const fs::path output = root / "out.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(c.c_str()) != 0) _exit(127);
    setenv("DOS_DRIVES", ("C=" + c.string() + ";D=" + d.string()).c_str(), 1);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    execl(kTravox.c_str(), kTravox.c_str(), "/L", "C:\\SRC\\*.DAT", "D:\\DST", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string printed = ReadAll(output);
  EXPECT_NE(printed.find("Insufficient Disk Space To Complete Move.\nAborted!\n"), std::string::npos) << printed;
  // Every file whole at one place, the one that did not fit at its source.
  EXPECT_TRUE(fs::exists(d / "DST" / "A.DAT"));
  EXPECT_FALSE(fs::exists(c / "SRC" / "A.DAT"));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string want(size_t{400} * 1024, char('a' + i));
    const bool atSource = fs::exists(c / "SRC" / names[i]);
    const bool atDestination = fs::exists(d / "DST" / names[i]);
    EXPECT_NE(atSource, atDestination) << names[i] << ": at one place only, no partial copy";
    EXPECT_EQ(ReadAll(atSource ? c / "SRC" / names[i] : d / "DST" / names[i]), want) << names[i];
  }
  EXPECT_TRUE(fs::exists(c / "SRC" / "C.DAT")) << "the last file cannot have fitted";
  umount(d.c_str());
  fs::remove_all(root);
}

// travox /O writing a file over an old one on a small tmpfs that holds
// `filler` bytes besides: where both fit, and where the new one fits only
// in the old one's place (which then goes first), the new one arrives
// whole; where it cannot fit even so, the old file stays whole, the source
// stays, and the run ends as on a full disk. Nothing else is left there.
TEST(FullDisk, OverAnOldFile) {
  if (access(kTravox.c_str(), X_OK) != 0) GTEST_SKIP() << "build/bin/travox is not built";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  struct Case {
    const char* what;
    size_t filler, oldSize, newSize;
    bool fits;
  };
  const Case cases[] = {
      {"room for both", 300 << 10, 400 << 10, 100 << 10, true},
      {"room only in the old file's place", 300 << 10, 400 << 10, 500 << 10, true},
      {"no room even in its place", 300 << 10, 100 << 10, 800 << 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/travox-full-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path cdir = root / "c", d = root / "d";
    fs::create_directories(cdir / "SRC");
    fs::create_directories(d);
    if (mount("tmpfs", d.c_str(), "tmpfs", 0, "size=1m") != 0) {
      fs::remove_all(root);
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    fs::create_directories(d / "DST");
    const std::string fresh(c.newSize, 'n'), old(c.oldSize, 'o');
    std::ofstream(cdir / "SRC" / "BIG.DAT", std::ios::binary) << fresh;
    std::ofstream(d / "DST" / "BIG.DAT", std::ios::binary) << old;
    std::ofstream(d / "FILLER", std::ios::binary) << std::string(c.filler, 'f');
    const fs::path output = root / "out.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(cdir.c_str()) != 0) _exit(127);
      setenv("DOS_DRIVES", ("C=" + cdir.string() + ";D=" + d.string()).c_str(), 1);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      execl(kTravox.c_str(), kTravox.c_str(), "/O", "/L", "C:\\SRC\\BIG.DAT", "D:\\DST", nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string printed = ReadAll(output);
    const std::string there = ReadAll(d / "DST" / "BIG.DAT");
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(d / "DST")) left.push_back(e.path().filename());
    umount(d.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed.find("Insufficient Disk Space To Complete Move.\nAborted!\n") != std::string::npos, !c.fits)
        << printed;
    EXPECT_TRUE(there == (c.fits ? fresh : old)) << there.size() << " bytes under the name";
    EXPECT_EQ(left, std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(fs::exists(cdir / "SRC" / "BIG.DAT"), !c.fits);
    fs::remove_all(root);
  }
}

}  // namespace
