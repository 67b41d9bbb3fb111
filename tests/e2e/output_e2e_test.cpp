// The real travox with its output in a pipe or a file: every line whole,
// whatever its length; everything written out before each key is read, so
// that a reader sees the question it is asked; and after a signal, every
// line written so far.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/travox_proc.h"

namespace {

namespace fs = std::filesystem;
using e2e::Finish;
using e2e::ReadFile;
using e2e::ReadUntil;
using e2e::Travox;
using e2e::TwoDrives;
using e2e::WriteFile;

const std::string kTitle = "Move v6.3 alpha\n";
const std::string kTick = "\xE2\x88\x9A";   // the tick, code 0xFB
const std::string kBlock = "\xE2\x96\xA0";  // the block, code 0xFE
const std::string kQuestion = "Overwrite [Y,N,R,D,A,Q,?=Help]? [Yes]";

class OutputOffTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(e2e::kTravox.c_str(), X_OK) != 0) GTEST_SKIP() << e2e::kTravox << " is not built";
    fs::create_directories(drives_.c / "SRC");
    fs::create_directories(drives_.d / "DST");
  }
  // Its output up to this point, while it waits: nothing more comes.
  void ExpectWaitingAfter(Travox& t, const std::string& shown) {
    ASSERT_TRUE(ReadUntil(t, shown, 5000)) << "seen:\n" << t.seen;
    EXPECT_TRUE(e2e::ReadFor(t, 200));
    EXPECT_EQ(t.seen, shown);
    EXPECT_TRUE(e2e::Running(t));
  }

  TwoDrives drives_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text)) {
    if (l == line) return true;
  }
  return false;
}

// A clash answered R, then a name typed with two Backspaces: at every key
// the reader has seen all that was written, and nothing seen is ever
// erased or repeated.
TEST_F(OutputOffTerminal, PipeHoldsTheOverwriteQuestionAndTheNewName) {
  WriteFile(drives_.c / "SRC" / "A.TXT", "a");
  WriteFile(drives_.c / "SRC" / "BB.TXT", "new bb");
  WriteFile(drives_.d / "DST" / "BB.TXT", "old bb");
  Travox t;
  ASSERT_TRUE(e2e::StartTravox(t, drives_, drives_.Spec(), {"C:\\SRC\\*.TXT", "D:\\DST"}));
  const std::string atQuestion = kTitle + "\n" + kBlock + " Moving [C:\\SRC\\*.TXT] to [D:\\DST].\n\n" +
                                 "Moving C:\\SRC\\A.TXT         to D:\\DST... " + kTick + "\n" +
                                 "Moving C:\\SRC\\BB.TXT        to D:\\DST...\n\n" +
                                 "BB.TXT already exists in [D:\\DST]!\n" + kQuestion;
  ExpectWaitingAfter(t, atQuestion);
  ASSERT_TRUE(e2e::SendKeys(t, "r"));
  const std::string atName = atQuestion + " Rename\nEnter New Name:";
  ExpectWaitingAfter(t, atName);
  ASSERT_TRUE(e2e::SendKeys(t, "new.tx\x7f\x7f"));
  // The typed name may still be erased: it waits for its line's end.
  ExpectWaitingAfter(t, atName);
  ASSERT_TRUE(e2e::SendKeys(t, "doc\n"));
  const int status = Finish(t);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(t.seen,
            atName + " NEW.DOC\n" + "Moving C:\\SRC\\BB.TXT to D:\\DST as NEW.DOC... " + kTick + "\nFinished!\n");
  EXPECT_EQ(ReadFile(drives_.d / "DST" / "NEW.DOC"), "new bb");
}

TEST_F(OutputOffTerminal, PipeHoldsTheCreationQuestion) {
  WriteFile(drives_.c / "SRC" / "A.TXT", "a");
  Travox t;
  ASSERT_TRUE(e2e::StartTravox(t, drives_, drives_.Spec(), {"C:\\SRC\\*.TXT", "D:\\NEW"}));
  const std::string atQuestion = kTitle + "Path not found [D:\\NEW]. Create? ([Y]es, [N]o) [Yes]";
  ExpectWaitingAfter(t, atQuestion);
  ASSERT_TRUE(e2e::SendKeys(t, "y"));
  const int status = Finish(t);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(t.seen, atQuestion + " Yes\n\n" + kBlock + " Moving [C:\\SRC\\*.TXT] to [D:\\NEW].\n\n" +
                        "Moving C:\\SRC\\A.TXT         to D:\\NEW... " + kTick + "\nFinished!\n");
  EXPECT_TRUE(fs::exists(drives_.d / "NEW" / "A.TXT"));
}

// Lines longer than the 80 columns of a screen, written to a file: each one
// whole, so that grep finds it.
TEST_F(OutputOffTerminal, FileHoldsLongLinesWhole) {
  struct Case {
    const char* name;
    std::string optionsOfD;
    std::vector<std::string> words;
    std::string keys;
    std::string line;  // one line of the file, as it must stand
  };
  const std::vector<Case> cases = {
      // A read-only source is copied; its delete then fails.
      {"error 75",
       "",
       {"C:\\SRC2\\*.TXT", "D:\\DEST"},
       "",
       "Moving C:\\SRC2\\RO.TXT        to D:\\DEST... Error # 75 .  Please report to Harrowlight immediately."},
      {"full disk",
       ",free=100",
       {"C:\\SRC\\*.TXT", "D:\\DEST"},
       "",
       "Moving C:\\SRC\\BIG.TXT       to D:\\DEST... Insufficient Disk Space To Complete Move."},
      // 30 characters of destination: the question is 84 columns long.
      {"question of option D",
       "",
       {"/D", "C:\\SRC2\\*.TXT", "D:\\DEST\\SUB45678\\SUB45678\\SUB5"},
       "n",
       "Are you sure you want to move these files to [D:\\DEST\\SUB45678\\SUB45678\\SUB5]? [Yes] No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDrives drives;
    fs::create_directories(drives.c / "SRC");
    fs::create_directories(drives.c / "SRC2");
    fs::create_directories(drives.d / "DEST" / "SUB45678" / "SUB45678" / "SUB5");
    WriteFile(drives.c / "SRC" / "BIG.TXT", std::string(1000, 'b'));
    WriteFile(drives.c / "SRC2" / "RO.TXT", "read-only");
    fs::permissions(drives.c / "SRC2" / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    const fs::path log = drives.root / "log";
    Travox t;
    ASSERT_TRUE(e2e::StartTravox(t, drives, drives.Spec(c.optionsOfD), c.words, log.string()));
    ASSERT_TRUE(e2e::SendKeys(t, c.keys));
    const int status = Finish(t);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string text = ReadFile(log);
    EXPECT_TRUE(HasLine(text, c.line)) << text;
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << text;
  }
}

// The names of the files in the source directory that are no longer there.
std::vector<std::string> Moved(const fs::path& source, const std::vector<std::string>& names) {
  std::vector<std::string> moved;
  for (const std::string& name : names) {
    if (!fs::exists(source / name)) moved.push_back(name);
  }
  return moved;
}

// Every moved file has its whole line in the output, and the output ends
// with a line end: no line is cut.
void ExpectEveryMovedFileNamed(const std::string& output, const std::vector<std::string>& moved) {
  // A signal before the start may leave nothing at all, and nothing moved.
  if (output.empty() && moved.empty()) return;
  ASSERT_TRUE(!output.empty() && output.back() == '\n') << "the last line is cut:\n"
                                                        << output.substr(output.size() > 200 ? output.size() - 200 : 0);
  const std::vector<std::string> lines = Lines(output);
  size_t at = 0;
  for (const std::string& name : moved) {
    const std::string start = "Moving C:\\SRC\\" + name + " ";
    while (at < lines.size() && lines[at].rfind(start, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << name << " was moved but is not named";
    EXPECT_NE(lines[at].find(" to D:\\DST..."), std::string::npos) << lines[at];
  }
}

// SIGINT, SIGTERM and SIGHUP during the copy of a large file after 30 small
// ones: the output names all of them, and the large file's open line too.
TEST_F(OutputOffTerminal, SignalDuringALongCopyLeavesEveryLine) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TwoDrives drives;
    fs::create_directories(drives.c / "SRC");
    fs::create_directories(drives.d / "DST");
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
      names.push_back("F" + std::to_string(100 + i) + ".DAT");
      WriteFile(drives.c / "SRC" / names.back(), std::string(100, 'x'));
    }
    {
      // Sparse, so that making it costs nothing; it sorts last.
      std::ofstream big(drives.c / "SRC" / "ZBIG.DAT", std::ios::binary);
      big.seekp((1 << 30) - 1);
      big.put('z');
    }
    // A second name keeps it from moving by one rename, as it would between
    // these two drives of one host file system: it is copied.
    fs::create_hard_link(drives.c / "SRC" / "ZBIG.DAT", drives.root / "ZBIG.LNK");
    Travox t;
    ASSERT_TRUE(e2e::StartTravox(t, drives, drives.Spec(), {"C:\\SRC\\*.DAT", "D:\\DST"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool copying = false;
    while (!copying && std::chrono::steady_clock::now() < deadline && e2e::Running(t)) {
      // The large file, not one of the small ones before it.
      copying = e2e::WritingInto(t.pid, drives.d / "DST", uintmax_t{1} << 30, 4096);
      if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(t.pid, sig);
    const int status = Finish(t);
    if (!copying || !fs::exists(drives.c / "SRC" / "ZBIG.DAT")) {
      GTEST_SKIP() << "the copy ended before it could be interrupted";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(Moved(drives.c / "SRC", names), names);
    ExpectEveryMovedFileNamed(t.seen, names);
    EXPECT_TRUE(HasLine(t.seen, "Moving C:\\SRC\\ZBIG.DAT      to D:\\DST..."))
        << t.seen.substr(t.seen.size() > 300 ? t.seen.size() - 300 : 0);
  }
}

// A signal at any moment of a move of 3,000 files, the output a pipe that
// is read as it comes: every file that was moved is named.
TEST_F(OutputOffTerminal, SignalAtAnyMomentLeavesEveryMovedFileNamed) {
  constexpr int kFiles = 3000;
  std::vector<std::string> names;
  names.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) names.push_back("F" + std::to_string(10000 + i) + ".DAT");
  // How long a whole move takes here.
  double seconds = 0;
  {
    TwoDrives drives;
    fs::create_directories(drives.c / "SRC");
    fs::create_directories(drives.d / "DST");
    for (const std::string& name : names) WriteFile(drives.c / "SRC" / name, name);
    Travox t;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::StartTravox(t, drives, drives.Spec(), {"C:\\SRC\\*.DAT", "D:\\DST"}));
    Finish(t, 60000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ExpectEveryMovedFileNamed(t.seen, names);
  }
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> at(0.0, seconds);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int round = 0; round < 6; ++round) {
    TwoDrives drives;
    fs::create_directories(drives.c / "SRC");
    fs::create_directories(drives.d / "DST");
    for (const std::string& name : names) WriteFile(drives.c / "SRC" / name, name);
    const double delay = at(random);
    const int sig = signals[round % 3];
    SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay) + " s");
    Travox t;
    ASSERT_TRUE(e2e::StartTravox(t, drives, drives.Spec(), {"C:\\SRC\\*.DAT", "D:\\DST"}));
    e2e::ReadFor(t, static_cast<int>(delay * 1000));
    kill(t.pid, sig);
    Finish(t, 60000);
    ExpectEveryMovedFileNamed(t.seen, Moved(drives.c / "SRC", names));
  }
}

}  // namespace
