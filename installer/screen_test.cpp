// The installer's screens, every cell: the start screen with the entry,
// a question of the target directories, the progress windows, the closing
// lines.
#include "installer/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/testing/temp_drives.h"
#include "installer/children.h"
#include "installer/install_testing.h"
#include "installer/run.h"
#include "installer/runend.h"
#include "installer/screen_testing.h"
#include "installer/sequence.h"
#include "installer/state.h"
#include "tui/adapter.h"
#include "tui/edit_testing.h"
#include "tui/editor.h"
#include "tui/message.h"
#include "tui/region.h"

namespace installer {
namespace {

using namespace testing;

constexpr const char* kInstalling = "Installing Corvaline v0.99 ...";

class InstallerScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    dostest::MakeHostDir(drives_.HostPath('C', "SETUP"));
    WriteDistribution(drives_.HostPath('C', "SETUP"));
    setenv("DOS_DRIVES", drives_.Spec().c_str(), 1);
    drives_.Reinit(drives_.HostPath('C', "SETUP"));
    con::testing::Reset(con::Mode::kFullScreen);
    tui::editSettings = tui::EditSettings{};
    ResetState();
    StartDir = "C:\\SETUP";
  }
  void TearDown() override { unsetenv("COMSPEC"); }

  dostest::TempDrives drives_{"C;D"};
};

// The entry as the user first sees it: the field in white on blue with the
// offered C:\CORV\ and the cursor after it.
TEST_F(InstallerScreen, StartScreenWithTheEntry) {
  tui::edit_testing::ArmShots();
  con::testing::SetInput(std::string(tui::edit_testing::kShot) + "\x1b");
  EXPECT_EQ(RunInstaller(), 0);
  ASSERT_EQ(tui::edit_testing::shots.size(), 1u);
  Screen want = WithWindow(StartScreen("Enter the directory where you want Corvaline installed into"), 5, 75, 11, "");
  const std::string prompt = "Install To     : ";
  Draw(want, 7, 12, {Wide(prompt)}, {std::string(prompt.size(), 'p')});
  Draw(want, 24, 12, {U"C:\\CORV\\" + Repeat(U'░', 42)}, {std::string(50, 'w')});
  const tui::edit_testing::Shot& shot = tui::edit_testing::shots[0];
  EXPECT_TRUE(tui::edit_testing::ShotIs(shot, want, kLegend));
  EXPECT_EQ(shot.column, 32);
  EXPECT_EQ(shot.row, 12);
  EXPECT_EQ(shot.cursorType, 0x0407);  // the insert cursor of a colour adapter
}

// A question of the target directories whose directory is too long for the
// box: shortened in its middle, the box within the screen.
TEST_F(InstallerScreen, QuestionOfATargetDirectory) {
  DrawStartScreen();
  ShowStatus(kInstalling);
  const std::string question = AlreadyExistsQuestion("C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\HELP\\");
  ASSERT_EQ(question, "C:\\...\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\HELP\\ already exists. Continue? ");
  tui::RegionBuffer under;
  tui::OpenQuestion(under, question);
  con::testing::SetInput("y");
  EXPECT_TRUE(tui::ReadYesNo());
  // 66 characters: the frame spans columns 4 to 77, the text starts at 6.
  Screen want = WithWindow(StartScreen(kInstalling), 4, 77, 12, "");
  Draw(want, 6, 13, {Wide(question) + U"Yes"}, {std::string(question.size(), 'r') + "aaa"});
  EXPECT_TRUE(tui::testing::ScreenIs(want, kLegend));
}

struct WindowCase {
  const char* caption;
  const char* text;
  int left, right;
};

TEST_F(InstallerScreen, ProgressWindows) {
  const std::vector<WindowCase> cases = {
      {"UNPACK", "Unpacking MAIN SYSTEM FILES...", 23, 57},
      {"MOVE", "Moving DISPLAY FILES...", 27, 53},
      {"COPY", "Copying FILE IDENTIFICATION...", 23, 57},
      {"COPY", "Copying README FILE...", 27, 53},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.text);
    con::testing::Reset(con::Mode::kFullScreen);
    DrawStartScreen();
    ShowStatus(kInstalling);
    OpenProgressWindow(c.caption, c.text);
    EXPECT_TRUE(tui::testing::ScreenIs(WithProgressWindow(StartScreen(kInstalling), c.left, c.right, c.caption, c.text),
                                       kLegend));
    tui::RestoreRegion(ProgressRegion);
    EXPECT_TRUE(tui::testing::ScreenIs(StartScreen(kInstalling), kLegend));
  }
}

// The MOVE window as the move step leaves it when the directory it saved
// has gone while the mover ran (here the command interpreter takes it away):
// a fatal stop, the window still on the screen.
TEST_F(InstallerScreen, MoveWindowAtAFatalStopAfterTheMover) {
  const std::string script = drives_.Root() + "/interpreter";
  dostest::WriteHostFile(script, "#!/bin/sh\nmv \"$(pwd)\" \"$(pwd)-gone\"\n");
  chmod(script.c_str(), 0755);
  setenv("COMSPEC", script.c_str(), 1);
  DrawStartScreen();
  ShowStatus(kInstalling);
  try {
    MoveFiles("\\CORV~1\\*.*", "C:\\CORV", "Main System Files");
    ADD_FAILURE() << "the move step returned";
  } catch (const RunEnd& end) {
    EXPECT_TRUE(end.fatal);
    EXPECT_EQ(end.exitCode, dos::kPathNotFound);
    EXPECT_EQ(end.place.segment, stops::kMoverBackToSavedDir.segment);
    EXPECT_EQ(end.place.offset, stops::kMoverBackToSavedDir.offset);
  }
  EXPECT_TRUE(tui::testing::ScreenIs(
      WithProgressWindow(StartScreen(kInstalling), 25, 55, "MOVE", "Moving MAIN SYSTEM FILES..."), kLegend));
  EXPECT_TRUE(dostest::HostExists(drives_.HostPath('C', "SETUP-gone")));
}

// The five closing lines on the screen given back, in light grey on black.
TEST_F(InstallerScreen, ClosingLines) {
  setenv("COMSPEC", kDoscmd.c_str(), 1);
  const HandleOnFile noKeys(0, "/dev/null", O_RDONLY);
  con::testing::SetInput("\r");
  EXPECT_EQ(RunInstaller(), 0);
  Screen want = tui::testing::Blank('p');
  Draw(want, 1, 1,
       {U"Be sure to read the READ.ME file in your Corvaline directory!", U"",
        U"Change to C:\\CORV\\ to run SETUP.EXE to configure the options", U"for Corvaline v0.99!"});
  EXPECT_TRUE(tui::testing::ScreenIs(want, kLegend));
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 6);
}

}  // namespace
}  // namespace installer
