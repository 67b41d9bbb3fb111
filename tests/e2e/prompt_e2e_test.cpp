// The overwrite prompt of the real travox in a real terminal (tmux,
// 80 x 25): keys as a terminal sends them, and the terminal afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";
const std::string kQuestion = "Overwrite [Y,N,R,D,A,Q,?=Help]? [Yes]";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PromptInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
    if (access(kTravox.c_str(), X_OK) != 0) GTEST_SKIP() << kTravox << " is not built";
    char tmpl[] = "/tmp/corv-prompt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "C" / "SRC");
    fs::create_directories(root_ / "D" / "DST");
    std::ofstream(root_ / "C" / "SRC" / "BB.TXT") << "new bb";
    std::ofstream(root_ / "D" / "DST" / "BB.TXT") << "old bb";
  }
  void TearDown() override {
    e2e::TmuxStop(tmux_);
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // travox across drives; when it has ended the shell reports the
  // terminal's modes and signals the channel "done".
  void StartTravox() {
    // The shell traps Ctrl+C for itself, so that it goes on after travox.
    const std::string command = "trap true INT; cd '" + (root_ / "C").string() +
                                "' && DOS_DRIVES='C=" + (root_ / "C").string() + ";D=" + (root_ / "D").string() +
                                "' '" + kTravox +
                                "' 'C:\\SRC\\*.TXT' 'D:\\DST'; printf 'MODES %s\\n' "
                                "\"$(stty -a | tr ' ;' '\\n\\n' | grep -x -c -e icanon -e echo -e isig)\"; "
                                "tmux wait-for -S done; sleep 600";
    ASSERT_TRUE(e2e::TmuxStart(tmux_, "prompt", command));
    std::string screen;
    ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "Overwrite .Y,N,R,D,A,Q,.=Help.. .Yes.", 5000, &screen)) << screen;
  }

  std::string Finish() {
    EXPECT_TRUE(e2e::TmuxWaitChannel(tmux_, "done", 5000));
    std::string screen;
    EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "MODES [0-9]", 5000, &screen)) << screen;
    return screen;
  }

  fs::path root_;
  e2e::Tmux tmux_;
};

// PgDn (scan code 51h, "Q"), Ins (52h, "R"), F10 (44h, "D") and F7 (41h,
// "A") are keys without an answer: each asks again once, and none quits,
// renames, deletes or overwrites.
TEST_F(PromptInTmux, ExtendedKeysAreNoAnswer) {
  StartTravox();
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"PageDown", "IC", "F10", "F7", "Up"}));
  ASSERT_TRUE(e2e::TmuxText(tmux_, "n"));
  const std::string screen = Finish();
  EXPECT_EQ(Count(screen, kQuestion), 6u) << screen;
  EXPECT_NE(screen.find(kQuestion + " No\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Finished!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("MODES 3"), std::string::npos) << "terminal modes:\n" << screen;
  EXPECT_EQ(ReadAll(root_ / "C" / "SRC" / "BB.TXT"), "new bb");
  EXPECT_EQ(ReadAll(root_ / "D" / "DST" / "BB.TXT"), "old bb");
}

// A new name typed with Backspace, then Enter: the file moves under it.
TEST_F(PromptInTmux, RenameWithBackspace) {
  StartTravox();
  ASSERT_TRUE(e2e::TmuxText(tmux_, "rnew.tx"));
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"BSpace", "BSpace"}));
  ASSERT_TRUE(e2e::TmuxText(tmux_, "doc"));
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Enter"}));
  const std::string screen = Finish();
  EXPECT_NE(screen.find("Enter New Name: NEW.DOC\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" as NEW.DOC... "), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(root_ / "C" / "SRC" / "BB.TXT"));
  EXPECT_EQ(ReadAll(root_ / "D" / "DST" / "NEW.DOC"), "new bb");
  EXPECT_EQ(ReadAll(root_ / "D" / "DST" / "BB.TXT"), "old bb");
}

// Ctrl+C at the question ends the run: nothing moved, the terminal back.
TEST_F(PromptInTmux, CtrlCEndsTheRun) {
  StartTravox();
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-c"}));
  const std::string screen = Finish();
  EXPECT_NE(screen.find("MODES 3"), std::string::npos) << "terminal modes:\n" << screen;
  EXPECT_EQ(ReadAll(root_ / "C" / "SRC" / "BB.TXT"), "new bb");
  EXPECT_EQ(ReadAll(root_ / "D" / "DST" / "BB.TXT"), "old bb");
}

}  // namespace
