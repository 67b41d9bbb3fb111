/*
 * Runs whole command lines through MainFlow on temporary drives and checks the printed lines, the
 * option flags and the resolved source and destination. The flags and both paths are globals that
 * outlive a run, so the tests read them after MainFlow has returned. Keys are queued before a run
 * and its output is taken after it, so that one run's text does not mix with the next. The exit
 * code is 0 for refused runs too, which leaves the printed lines to tell the outcomes apart.
 */
#include "mover/mainflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/runstate.h"
#include "mover/test_output.h"

namespace {

const std::string kTitle = "Move v6.3 alpha";
// Columns 1 to 51 blank; the tag's dots are CP437 FAh, shown as U+00B7.
const std::string kReleaseLine = std::string(51, ' ') + "Released - \xC2\xB7PreRelease\xC2\xB7.";

// Follows the title when the command tail holds no words. The title itself is left out here
// because every run prints it separately.
const std::vector<std::string> kShortBanner = {kReleaseLine, "", "Please use /? option for HELP SCREEN.", ""};

const std::vector<std::string> kHelp = {
    kReleaseLine,
    "",
    "Syntax:  Move [options] [drive:][path]Source [drive:][Destination]",
    "",
    "          Source      = Filemask to move [wildcards are valid].",
    "          Destination = Directory Path to move Source to.",
    "",
    "Options:  [Options are NOT Case Sensitive.  Preceed option with - or /.]",
    "",
    "          ?  = This Help Screen.",
    "          D  = Display files that are being moved before moving them.",
    "          O  = Always overwrite if same filename exists in destination.",
    "          L  = Do NOT list individual file names as they are moved.",
    "",
};

// The head is a copy, so appending to it leaves the shared constants as they are for the next
// case.
std::vector<std::string> Lines(std::vector<std::string> head, const std::vector<std::string>& tail = {}) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Takes the output rather than peeking at it: the loops below compare one run at a time without
// resetting the console.
std::vector<std::string> OutputLines() { return mover::testing::SplitLines(con::testing::TakeOutput()); }

// Drives C: and D:, C: current at \WORK, D: at \DOCS.
class MainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::testing::Reset(con::Mode::kLines);
    ASSERT_TRUE(dos::MakeDir("C:\\WORK").ok());
    ASSERT_TRUE(dos::MakeDir("C:\\WORK\\B").ok());
    ASSERT_TRUE(dos::MakeDir("D:\\DOCS").ok());
    ASSERT_TRUE(dos::MakeDir("D:\\OUT").ok());
    ASSERT_TRUE(dos::ChangeDir("C:\\WORK").ok());
    ASSERT_TRUE(dos::ChangeDir("D:\\DOCS").ok());
    // Drive 2 is C:, counted from A: as 0. It has to be current because the tests expect words
    // without a drive to resolve under C:\WORK.
    dos::SelectDrive(2);
  }

  // As a member it exists before SetUp runs, so the directories made there land on these drives,
  // fresh for each test.
  dostest::TempDrives drives_{"C;D"};
};

struct CommandLineCase {
  std::string tail;
  std::vector<std::string> lines;  // everything printed, title first
};

// The word count is checked before any option is read, so "/? 2 3 4 5 6 7", seven words against a
// limit of six, prints the complaint and no help. After that the first word that ends the run
// wins: "/Q /?" reports /Q, while "/D /?" reaches the help.
TEST_F(MainFlowTest, CommandLinesThatEndBeforeResolution) {
  const std::vector<CommandLineCase> cases = {
      {"", Lines({kTitle}, kShortBanner)},
      {"     ", Lines({kTitle}, kShortBanner)},
      {"/?", Lines({kTitle}, kHelp)},
      {"-?", Lines({kTitle}, kHelp)},
      {"/D /?", Lines({kTitle}, kHelp)},
      {"1 2 3 4 5 6 7", {kTitle, "Too Many Command Line Parameters."}},
      {"/? 2 3 4 5 6 7", {kTitle, "Too Many Command Line Parameters."}},
      {"/x", {kTitle, "Invalid Command Line Option: /X"}},
      {"/X", {kTitle, "Invalid Command Line Option: /X"}},
      {"/xyz A", {kTitle, "Invalid Command Line Option: /X"}},
      {"-", {kTitle, "Invalid Command Line Option: -"}},
      {"/", {kTitle, "Invalid Command Line Option: /"}},
      {"/Q /?", {kTitle, "Invalid Command Line Option: /Q"}},
      {"/O /L", {kTitle, "No Source or Destination Specified."}},
      {"/DOL", {kTitle, "No Source or Destination Specified."}},
      // A host user's --help and --version, whole words in any case,
      // wherever an option may stand.
      {"--help", Lines({kTitle}, kHelp)},
      {"--HELP", Lines({kTitle}, kHelp)},
      {"--Help", Lines({kTitle}, kHelp)},
      {"/D --help", Lines({kTitle}, kHelp)},
      {"--help *.TXT D:", Lines({kTitle}, kHelp)},
      {"--version", {kTitle}},
      {"--VERSION", {kTitle}},
      {"--Version", {kTitle}},
      {"/O /L --version *.TXT", {kTitle}},
      {"--version --help", {kTitle}},
      {"--help 2 3 4 5 6 7", {kTitle, "Too Many Command Line Parameters."}},
      {"/Q --help", {kTitle, "Invalid Command Line Option: /Q"}},
      // Every other word of "--" stays the invalid option "--".
      {"--", {kTitle, "Invalid Command Line Option: --"}},
      {"--h", {kTitle, "Invalid Command Line Option: --"}},
      {"--helpme", {kTitle, "Invalid Command Line Option: --"}},
      {"---help", {kTitle, "Invalid Command Line Option: --"}},
      {"--versions", {kTitle, "Invalid Command Line Option: --"}},
      {"--?", {kTitle, "Invalid Command Line Option: --"}},
      {"--usage --help", {kTitle, "Invalid Command Line Option: --"}},
      {"-help", {kTitle, "Invalid Command Line Option: -H"}},
      {"/help", {kTitle, "Invalid Command Line Option: /H"}},
      {"-version", {kTitle, "Invalid Command Line Option: -V"}},
  };
  // Lists both drive roots and C:\WORK, so that comparing the lists from before and after the loop
  // shows whether a run added or removed an entry there.
  const auto onDisk = [this] {
    return std::vector<std::vector<std::string>>{dostest::ListHostDir(drives_.Host('C')),
                                                 dostest::ListHostDir(drives_.HostPath('C', "WORK")),
                                                 dostest::ListHostDir(drives_.Host('D'))};
  };
  const auto before = onDisk();
  for (const CommandLineCase& c : cases) {
    EXPECT_EQ(mover::MainFlow(c.tail), 0) << c.tail;
    EXPECT_EQ(OutputLines(), c.lines) << '"' << c.tail << '"';
  }
  EXPECT_EQ(onDisk(), before);
}

// In "/DOL" just the D counts, so the other two flags keep their defaults of 0 and 1. Flags set
// before the run ends stay readable, as "/D /?" shows, and the next run resets them: "-o" finds
// displayFirst at 0 again.
TEST_F(MainFlowTest, OptionsTakeOnlyTheLetterAfterThePrefix) {
  struct Case {
    std::string tail;
    int16_t displayFirst, alwaysOverwrite, listNames;
  };
  const std::vector<Case> cases = {
      {"/DOL", 1, 0, 1},
      {"/d /o -l", 1, 1, 0},
      {"/D /?", 1, 0, 1},
      {"-o", 0, 1, 1},
  };
  for (const Case& c : cases) {
    mover::MainFlow(c.tail);
    con::testing::TakeOutput();
    EXPECT_EQ(mover::displayFirst, c.displayFirst) << c.tail;
    EXPECT_EQ(mover::alwaysOverwrite, c.alwaysOverwrite) << c.tail;
    EXPECT_EQ(mover::listNames, c.listNames) << c.tail;
  }
}

// Resolution writes the full paths back into the two globals. A bare "d:" becomes that drive's
// current directory, D:\DOCS, and the third word of "A B C" is ignored.
TEST_F(MainFlowTest, PicksSourceAndDestinationWords) {
  struct Case {
    std::string tail;
    std::string source, destination;
  };
  const std::vector<Case> cases = {
      {"A B C", "C:\\WORK\\A", "C:\\WORK\\B"},
      {"a.txt   d:\\out", "C:\\WORK\\A.TXT", "D:\\OUT"},
      {"/l *.txt d:", "C:\\WORK\\*.TXT", "D:\\DOCS"},
      {"  \\*.bak   B  ", "C:\\*.BAK", "C:\\WORK\\B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mover::MainFlow(c.tail), 0) << c.tail;
    // What the move itself prints is not looked at here.
    const std::vector<std::string> lines = OutputLines();
    // Stops the test here when nothing was printed, since the next check reads the first line.
    ASSERT_FALSE(lines.empty()) << c.tail;
    EXPECT_EQ(lines[0], kTitle) << c.tail;
    EXPECT_EQ(mover::sourceSpec, c.source) << c.tail;
    EXPECT_EQ(mover::destinationSpec, c.destination) << c.tail;
    EXPECT_EQ(mover::errorContext, 2) << c.tail;
  }
}

// Option reading stops at the first word without a prefix, so the word after it is a path even
// when it looks like an option. "/D" therefore names a missing directory below C:\WORK, and
// displayFirst stays 0.
TEST_F(MainFlowTest, AnOptionAfterTheSourceIsTheDestination) {
  for (const std::string option : {"/D", "--HELP", "--VERSION"}) {
    // Queued anew for each run, because the answer to the create question uses it up.
    con::testing::SetInput("n");
    EXPECT_EQ(mover::MainFlow("*.TXT " + option), 0);
    EXPECT_EQ(OutputLines(), (std::vector<std::string>{
                                 kTitle, "Path not found [C:\\WORK\\" + option + "]. Create? ([Y]es, [N]o) [Yes] No"}))
        << option;
    EXPECT_EQ(mover::displayFirst, 0);
  }
}

// With one word the destination keeps its default ".", which is C:\WORK, the directory the mask is
// in, so the run is refused.
TEST_F(MainFlowTest, TheMaskAloneMovesIntoItsOwnDirectory) {
  EXPECT_EQ(mover::MainFlow("*.TXT"), 0);
  EXPECT_EQ(OutputLines(), (std::vector<std::string>{kTitle, "Invalid Destination [Current Directory].",
                                                     "Source And Destination Directories Are The Same."}));
}

// From C:\WORK the first ".." reaches the root and the second would go above it.
TEST_F(MainFlowTest, AParentAboveTheRootEndsThroughTheErrorHandler) {
  EXPECT_EQ(mover::MainFlow("..\\..\\*.TXT D:"), 0);
  EXPECT_EQ(OutputLines(), (std::vector<std::string>{
                               kTitle, "Cannot Move to Parent Directory [Current Directory is Root].", "Aborted!"}));
}

TEST_F(MainFlowTest, CriticalErrorsReachTheErrorHandlerFromTheStart) {
  // Clearing the handler first proves that the run installs its own before it touches a drive.
  dos::SetCriticalHandler(nullptr);
  dos::testing::SetDriveNotReady(3, true);
  EXPECT_EQ(mover::MainFlow("*.TXT D:\\OUT"), 0);
  dos::testing::SetDriveNotReady(3, false);
  dos::SetCriticalHandler(nullptr);
  EXPECT_EQ(OutputLines(),
            (std::vector<std::string>{kTitle, "Error # 71 .  Please report to Harrowlight immediately."}));
}

// The tail is cut before its words are counted, so "d:\out" is never seen and the destination is
// the default ".", kept as the last part of the resolved path.
TEST_F(MainFlowTest, TheCommandTailEndsAtACarriageReturn) {
  EXPECT_EQ(mover::MainFlow("a.txt\r d:\\out"), 0);
  con::testing::TakeOutput();
  EXPECT_EQ(mover::sourceSpec, "C:\\WORK\\A.TXT");
  EXPECT_EQ(mover::destinationSpec, "C:\\WORK\\.");
}

}  // namespace
