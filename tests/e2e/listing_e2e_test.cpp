// Option D of the real travox in a real terminal (tmux, 80 x 25): the
// listing's picture as the user sees it, page by page, and the question.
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
const std::string kBlock = "\xE2\x96\xA0";  // the block character as the terminal shows it

// Trailing blanks go, so comparisons don't depend on how far a row is padded. Empty rows stay, so
// an index in the result is still a screen row: "A\n\nB  " gives {"A", "", "B"}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A directory is iterated in no fixed order, so the names are sorted by byte value before a test
// compares them: "A-B.TXT" comes before "A.TXT" because '-' is below '.'.
std::vector<std::string> Sorted(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Zero-padded to three digits, so name order is number order: 7 gives F007.TXT. Keep i within 0 to
// 999, as with four digits the unsigned 3 - digits.size() wraps round.
std::string Numbered(int i) {
  std::string digits = std::to_string(i);
  return "F" + std::string(3 - digits.size(), '0') + digits + ".TXT";
}

// Gives each test its own terminal and its own drive C in a temporary directory. A test makes its
// files first, then starts travox, and then alternates between waiting for text on the screen and
// sending keys.
class ListingInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
    if (access(kTravox.c_str(), X_OK) != 0) GTEST_SKIP() << kTravox << " is not built";
    char tmpl[] = "/tmp/corv-listing-XXXXXX";
    // mkdtemp writes the final name into tmpl, so root_ is set only once the directory exists.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "C" / "SRC");
    fs::create_directories(root_ / "C" / "DST");
  }
  void TearDown() override {
    e2e::TmuxStop(tmux_);
    std::error_code ignored;
    // TearDown also runs after a skipped or failed SetUp, when root_ may still be empty.
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  void MakeFile(const std::string& name, size_t size) {
    std::ofstream(root_ / "C" / "SRC" / name) << std::string(size, 'x');
  }

  void StartTravox() {
    // The single quotes keep the shell from expanding *.* and from touching the backslashes. The
    // channel "done" is signalled once travox has ended, whatever its exit status, and the sleep
    // keeps the pane open so that the last screen can still be read.
    const std::string command = "cd '" + (root_ / "C" / "SRC").string() +
                                "' && DOS_DRIVES='C=" + (root_ / "C").string() + "' '" + kTravox +
                                "' /D '*.*' 'C:\\DST'; tmux wait-for -S done; sleep 600";
    ASSERT_TRUE(e2e::TmuxStart(tmux_, "listing", command));
  }

  std::vector<std::string> WaitFor(const std::string& regex) {
    std::string screen;
    // EXPECT, since ASSERT can't be used in a function that returns a value; after a timeout the
    // caller goes on with the screen as it was.
    EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, regex, 5000, &screen)) << "waiting for " << regex << ":\n" << screen;
    return SplitLines(screen);
  }

  e2e::Tmux tmux_;
  fs::path root_;
};

TEST_F(ListingInTmux, NamesInTheirColumnsAndTheQuestion) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"README", 10}, {"AB.TXT", 20}, {"ZETA.C", 30}, {"A.TXT", 40}, {"B.DOC", 50}, {"A-B.TXT", 60}, {"Q.BAT", 730}};
  for (const auto& [name, size] : files) MakeFile(name, size);
  StartTravox();
  const std::vector<std::string> screen = WaitFor("Are you sure");
  // Names run across the rows, sorted, though the files were made in another order. The sizes 10 +
  // 20 + 30 + 40 + 50 + 60 + 730 make the 940 bytes.
  const std::vector<std::string> expected = {
      "Move v6.3 alpha",
      "",
      kBlock + " Listing [C:\\SRC\\*.*].",
      "",
      "A-B     .TXT   A       .TXT    AB      .TXT    B       .DOC     Q       .BAT",
      "README         ZETA    .C",
      "   7 files    940 bytes",
      "",
      "Are you sure you want to move these files to [C:\\DST]? [Yes]",
  };
  // Without enough rows, the range built below would run past the end of screen.
  ASSERT_GE(screen.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + expected.size()), expected);
  for (const std::string& line : screen) EXPECT_EQ(line.find("Working"), std::string::npos) << line;

  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"y"}));
  const std::vector<std::string> after = WaitFor("Finished!");
  // Row 8 is the question, with the answer to "y" written after it.
  EXPECT_EQ(after[8], expected[8] + " Yes");
  // Only after travox has ended are the directories final.
  ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "done", 5000));
  EXPECT_EQ(Sorted(root_ / "C" / "DST"),
            (std::vector<std::string>{"A-B.TXT", "A.TXT", "AB.TXT", "B.DOC", "Q.BAT", "README", "ZETA.C"}));
  EXPECT_TRUE(Sorted(root_ / "C" / "SRC").empty());
}

TEST_F(ListingInTmux, PagesWaitForAKeyAndLeaveNoPromptBehind) {
  const int count = 115;  // 23 rows: the first page of 22, then one more
  for (int i = 0; i < count; ++i) MakeFile(Numbered(i), 1);
  StartTravox();

  // The position is counted from the bottom here, so the empty rows below the prompt are dropped
  // first.
  std::vector<std::string> screen = WaitFor("Press any key to continue");
  while (!screen.empty() && screen.back().empty()) screen.pop_back();
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen.back(), "Press any key to continue.");
  // The 22nd row stands just above the prompt.
  EXPECT_EQ(screen[screen.size() - 2], "F105    .TXT   F106    .TXT    F107    .TXT    F108    .TXT     F109    .TXT");
  for (const std::string& line : screen) EXPECT_EQ(line.find("Working"), std::string::npos) << line;

  // An extended key is one key at the page's end: Shift+F6 (its scan code
  // is a "Y") goes on to the question and does not answer it.
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"S-F6"}));
  screen = WaitFor("Are you sure");
  while (!screen.empty() && screen.back().empty()) screen.pop_back();
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen.back(), "Are you sure you want to move these files to [C:\\DST]? [Yes]");
  EXPECT_EQ(screen[screen.size() - 2], "");
  EXPECT_EQ(screen[screen.size() - 3], "   115 files    115 bytes");
  // Five names to a row: 22 rows hold F000 to F109, which leaves F110 to F114 for the second page.
  EXPECT_EQ(screen[screen.size() - 4], "F110    .TXT   F111    .TXT    F112    .TXT    F113    .TXT     F114    .TXT");
  for (const std::string& line : screen) {
    EXPECT_EQ(line.find("Press any key"), std::string::npos) << line;
    EXPECT_EQ(line.find("Working"), std::string::npos) << line;
  }

  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"N"}));
  // Each bracket stands in a bracket expression to match literally: "[Yes] No".
  screen = WaitFor("[[]Yes[]] No");
  ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "done", 5000));
  // Answering N moves nothing: all 115 files are still at the source.
  EXPECT_EQ(Sorted(root_ / "C" / "SRC").size(), static_cast<size_t>(count));
  EXPECT_TRUE(Sorted(root_ / "C" / "DST").empty());
}

}  // namespace
