// The console in a real terminal: keys typed in tmux arrive as DOS codes,
// the pane shows the screen, and the terminal's modes come back at every
// end of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux.h"

namespace {

const std::string kContest = std::string(CORV_BUILD_DIR) + "/tests/contest";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TrimLines(const std::string& text) {
  std::stringstream in(text), out;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
  return out.str();
}

// An echo of a key typed while the cursor stood at the start of a line.
bool EchoedAtLineStart(const std::string& screen, char key) {
  return (!screen.empty() && screen[0] == key) || screen.find(std::string("\n") + key) != std::string::npos;
}

class ConsoleInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
    char tmpl[] = "/tmp/corv-contest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    e2e::TmuxStop(tmux_);
    if (!dir_.empty()) e2e::Run({"rm", "-rf", dir_});
  }

  // The pane runs the program once `go` is signalled, writes its exit status
  // and signals `done`; the modes before the program are kept in `before_`.
  // The shell catches SIGINT (its program gets the default back), so that
  // a Ctrl+C ends only the program and the shell goes on to report it.
  void StartPane(const std::string& mode, const std::string& environment = "") {
    std::string script = "trap : INT; tmux wait-for go; " + environment + kContest + " " + mode + " " + dir_ +
                         "; echo $? > " + dir_ + "/status; tmux wait-for -S done; sleep 600";
    ASSERT_TRUE(e2e::TmuxStart(tmux_, "console", "bash -c '" + script + "'"));
    before_ = e2e::TmuxPaneModes(tmux_);
    ASSERT_NE(before_, "");
    ASSERT_TRUE(e2e::TmuxSignal(tmux_, "go"));
  }

  void WaitForCounter(int n) {
    std::string screen;
    ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "#" + std::to_string(n) + ":", 5000, &screen)) << screen;
  }

  void ExpectEndedWith(const std::string& status) {
    ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "done", 5000));
    EXPECT_EQ(ReadFile(dir_ + "/status"), status + "\n");
    EXPECT_EQ(e2e::TmuxPaneModes(tmux_), before_);
    EXPECT_EQ(e2e::TmuxDisplay(tmux_, "#{alternate_on}"), "0");
  }

  // With job control, so that Ctrl+Z stops the program; the shell signals
  // `stopped` and brings the program back with fg at `resume`.
  void StartSuspendablePane(const std::string& mode) {
    std::string script = "set -m; tmux wait-for go; " + kContest + " " + mode + " " + dir_ +
                         "; tmux wait-for -S stopped; tmux wait-for resume; fg; echo $? > " + dir_ +
                         "/status; tmux wait-for -S done; sleep 600";
    ASSERT_TRUE(e2e::TmuxStart(tmux_, "suspend", "bash -c '" + script + "'"));
    before_ = e2e::TmuxPaneModes(tmux_);
    ASSERT_TRUE(e2e::TmuxSignal(tmux_, "go"));
  }

  // Waits (at most 5 s) until the pane's terminal modes are no longer the
  // shell's: the program has set its own.
  bool WaitForModesOtherThanBefore() {
    for (int i = 0; i < 250; ++i) {
      if (e2e::TmuxPaneModes(tmux_) != before_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int ProgramPid() { return std::atoi(ReadFile(dir_ + "/pid").c_str()); }

  e2e::Tmux tmux_;
  std::string dir_;
  std::string before_;
};

TEST_F(ConsoleInTmux, FullScreenKeysPictureAndRestore) {
  StartPane("full");
  WaitForCounter(0);
  EXPECT_EQ(e2e::TmuxDisplay(tmux_, "#{alternate_on}"), "1");
  EXPECT_NE(e2e::TmuxPaneModes(tmux_), before_);  // raw while it runs
  struct Case {
    std::vector<std::string> keys;  // one key; text when `text` is set
    bool text;
    std::vector<int> codes;
  };
  std::vector<Case> cases = {
      {{"a"}, false, {'a'}},           {{"Z"}, false, {'Z'}},          {{"7"}, false, {'7'}},
      {{"Enter"}, false, {13}},        {{"BSpace"}, false, {8}},       {{"Tab"}, false, {9}},
      {{"Escape"}, false, {27}},       {{"Up"}, false, {0, 0x48}},     {{"Down"}, false, {0, 0x50}},
      {{"Left"}, false, {0, 0x4B}},    {{"Right"}, false, {0, 0x4D}},  {{"Home"}, false, {0, 0x47}},
      {{"End"}, false, {0, 0x4F}},     {{"IC"}, false, {0, 0x52}},     {{"DC"}, false, {0, 0x53}},
      {{"PPage"}, false, {0, 0x49}},   {{"NPage"}, false, {0, 0x51}},  {{"F1"}, false, {0, 0x3B}},
      {{"F4"}, false, {0, 0x3E}},      {{"F5"}, false, {0, 0x3F}},     {{"F10"}, false, {0, 0x44}},
      {{"F11"}, false, {0, 0x85}},     {{"F12"}, false, {0, 0x86}},    {{"C-Left"}, false, {0, 0x73}},
      {{"C-Right"}, false, {0, 0x74}}, {{"C-Home"}, false, {0, 0x77}}, {{"C-End"}, false, {0, 0x75}},
      {{"BTab"}, false, {0, 0x0F}},    {{"KPEnter"}, false, {13}},     {{"\xC3\xA9"}, true, {0x82}},
      {{"Escape"}, false, {27}},
  };
  int n = 0;
  std::string codes;
  for (const Case& c : cases) {
    if (c.text) {
      ASSERT_TRUE(e2e::TmuxText(tmux_, c.keys[0]));
    } else {
      ASSERT_TRUE(e2e::TmuxKeys(tmux_, c.keys));
    }
    for (int code : c.codes) codes += std::to_string(code) + " ";
    n += static_cast<int>(c.codes.size());
    std::string screen;
    bool seen = e2e::TmuxWaitFor(tmux_, "#" + std::to_string(n) + ":", 5000, &screen);
    ASSERT_TRUE(seen) << "after " << c.keys[0] << ":\n" << screen;
    std::string want = codes.size() > 60 ? codes.substr(codes.size() - 60) : codes;
    want.pop_back();  // the pane's text has no trailing blanks
    EXPECT_NE(screen.find("#" + std::to_string(n) + ": " + want), std::string::npos)
        << "after " << c.keys[0] << " want " << want << ":\n"
        << screen;
  }

  // The pane shows what the program's screen holds.
  std::string shot;
  e2e::TmuxWaitFor(tmux_, "#" + std::to_string(n) + ":", 1000, &shot);
  EXPECT_EQ(TrimLines(shot), TrimLines(ReadFile(dir_ + "/screen.txt")));
  EXPECT_NE(shot.find("Console test \xE2\x94\x82 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA caf\xC3\xA9"),
            std::string::npos);

  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, VideoModeFollowsDosVideo) {
  struct Case {
    std::string environment;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"", "video mode 3"}, {"DOS_VIDEO=mono ", "video mode 7"}, {"DOS_VIDEO=colour ", "video mode 3"}}) {
    StartPane("full", c.environment);
    WaitForCounter(0);
    std::string screen;
    EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, c.shown, 2000, &screen)) << c.environment << screen;
    ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
    ExpectEndedWith("0");
    e2e::TmuxStop(tmux_);
  }
}

TEST_F(ConsoleInTmux, FullScreenSigtermRestoresTheTerminal) {
  StartPane("full");
  WaitForCounter(0);
  ASSERT_EQ(kill(ProgramPid(), SIGTERM), 0);
  ExpectEndedWith(std::to_string(128 + SIGTERM));
}

// Started on a terminal that is too small: the message, keys read all the
// while, and the picture once the terminal is enlarged, as during a run.
TEST_F(ConsoleInTmux, FullScreenStartedTooSmallShowsThePictureWhenEnlarged) {
  std::string script = "tmux wait-for go; " + kContest + " full " + dir_ + "; echo $? > " + dir_ +
                       "/status; tmux wait-for -S done; sleep 600";
  ASSERT_TRUE(e2e::TmuxStart(tmux_, "small", "bash -c '" + script + "'"));
  ASSERT_TRUE(e2e::TmuxResize(tmux_, 70, 25));
  before_ = e2e::TmuxPaneModes(tmux_);
  ASSERT_TRUE(e2e::TmuxSignal(tmux_, "go"));
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "at least 80 x 25", 5000, &screen)) << screen;
  EXPECT_NE(screen.find("has 70 x 25."), std::string::npos) << screen;
  // The program runs and reads keys meanwhile: its screen (in its file)
  // counts the key, the terminal still shows the message.
  const auto counted = [this](const std::string& counter) {
    for (int i = 0; i < 250; ++i) {
      if (ReadFile(dir_ + "/screen.txt").find(counter) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(counted("#0:"));
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"x"}));
  ASSERT_TRUE(counted("#1:"));
  screen = e2e::TmuxCapture(tmux_);
  EXPECT_EQ(screen.find("Console test"), std::string::npos) << screen;
  EXPECT_NE(screen.find("at least 80 x 25"), std::string::npos) << screen;
  ASSERT_TRUE(e2e::TmuxResize(tmux_, 80, 25));
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Console test", 5000, &screen)) << screen;
  EXPECT_EQ(screen.find("at least 80 x 25"), std::string::npos) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  // The modes of before, at the terminal's new size.
  const size_t size = before_.find("columns 70;");
  ASSERT_NE(size, std::string::npos) << before_;
  before_.replace(size, 11, "columns 80;");
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, ChildProgramGetsTheOldModesAndThePictureComesBack) {
  StartPane("full");
  WaitForCounter(0);
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"c"}));
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "#1: 99", 5000, &screen)) << screen;
  EXPECT_EQ(ReadFile(dir_ + "/child-modes"), before_);
  EXPECT_EQ(screen.find("CHILD OUTPUT"), std::string::npos) << screen;
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Console test", 1000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, LinesGoOutBeforeAnyKeyRead) {
  StartPane("print");
  std::string screen;
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "working", 5000, &screen)) << screen;
  ASSERT_EQ(kill(ProgramPid(), SIGTERM), 0);
  ExpectEndedWith(std::to_string(128 + SIGTERM));
}

TEST_F(ConsoleInTmux, FullScreenIsDrawnWhileTheProgramWrites) {
  StartPane("busy");
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "step [0-9]+", 5000, &screen)) << screen;
  // And it keeps moving.
  auto stepShown = [](const std::string& shot) {
    size_t at = shot.find("step ");
    return at == std::string::npos ? std::string() : shot.substr(at, shot.find('\n', at) - at);
  };
  std::string first = stepShown(screen);
  bool moved = false;
  for (int i = 0; i < 250 && !moved; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    screen = e2e::TmuxCapture(tmux_);
    moved = stepShown(screen) != first;
  }
  EXPECT_TRUE(moved) << screen;
  ASSERT_EQ(kill(ProgramPid(), SIGTERM), 0);
  ExpectEndedWith(std::to_string(128 + SIGTERM));
}

TEST_F(ConsoleInTmux, FullScreenCtrlCIsCtrlBreak) {
  StartPane("full");
  WaitForCounter(0);
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"a", "C-c"}));
  ExpectEndedWith("255");
  // ^C is written after the picture is gone, so it stays on the main screen.
  const std::string screen = e2e::TmuxCapture(tmux_);
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Console test"), std::string::npos) << screen;
}

// Ctrl+C while the program draws without reading keys (a copy with its
// bar) is Ctrl-Break too, seen at the next write.
TEST_F(ConsoleInTmux, FullScreenCtrlCWhileBusyIsCtrlBreak) {
  StartPane("busy");
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "step [0-9]+", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-c"}));
  ExpectEndedWith("255");
  screen = e2e::TmuxCapture(tmux_);
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
}

TEST_F(ConsoleInTmux, FullScreenResizeAndSuspend) {
  StartSuspendablePane("full");
  WaitForCounter(0);

  std::string screen;
  ASSERT_TRUE(e2e::TmuxResize(tmux_, 60, 20));
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "at least 80 x 25", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxResize(tmux_, 80, 25));
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Console test", 5000, &screen)) << screen;

  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"x"}));
  WaitForCounter(1);
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-z"}));
  ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "stopped", 5000));
  EXPECT_EQ(e2e::TmuxPaneModes(tmux_), before_);
  EXPECT_EQ(e2e::TmuxDisplay(tmux_, "#{alternate_on}"), "0");

  ASSERT_TRUE(e2e::TmuxSignal(tmux_, "resume"));
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "#1: 120", 5000, &screen)) << screen;
  EXPECT_EQ(e2e::TmuxDisplay(tmux_, "#{alternate_on}"), "1");
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"y"}));
  WaitForCounter(2);
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, LinesReadKeysWithoutEchoAndEndNormally) {
  StartPane("lines");
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "ready", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"x"}));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "key 1: 120", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Up"}));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "key 3: 72", 5000, &screen)) << screen;
  // No echo: the typed x is not on the screen.
  EXPECT_FALSE(EchoedAtLineStart(screen, 'x')) << screen;
  EXPECT_NE(screen.find("ready\nkey 1: 120\nkey 2: 0\nkey 3: 72\n"), std::string::npos) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "bye", 5000, &screen)) << screen;
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, LinesSuspendDuringAKeyRead) {
  StartSuspendablePane("lines");
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "ready", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-z"}));
  ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "stopped", 5000));
  EXPECT_EQ(e2e::TmuxPaneModes(tmux_), before_);
  ASSERT_TRUE(e2e::TmuxSignal(tmux_, "resume"));
  // A key typed before the program has its modes back is echoed by the
  // terminal, as at any shell: the key goes in once the program is back.
  ASSERT_TRUE(WaitForModesOtherThanBefore());
  // Back in the key read, raw again: a key needs no Enter and is not echoed.
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"x"}));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "key 1: 120", 5000, &screen)) << screen;
  EXPECT_FALSE(EchoedAtLineStart(screen, 'x')) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"q"}));
  ExpectEndedWith("0");
}

TEST_F(ConsoleInTmux, LinesCtrlCEndsTheProgram) {
  StartPane("lines");
  std::string screen;
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "ready", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-c"}));
  ExpectEndedWith(std::to_string(128 + SIGINT));
}

}  // namespace
