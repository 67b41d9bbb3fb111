/*
 * Feeds scripted keystrokes to AskOverwrite and checks what it hands back: the two reference
 * arguments, the run-state flags, the screen lines and whether RunEnd was thrown. One
 * parameterized test body reads a table of Answer rows, and a smaller test varies only the
 * destination directory. The flags are globals shared by the whole program, so a test sets what it
 * needs before the call and puts it back afterwards.
 */
#include "mover/overwrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "mover/runend.h"
#include "mover/runstate.h"
#include "mover/test_output.h"

namespace mover {
namespace {

using Lines = std::vector<std::string>;

// Stands without an answer so that a row can append the echoed word, such as " Yes"; on its own it
// is a question whose key was ignored.
const std::string kQuestion = "Overwrite [Y,N,R,D,A,Q,?=Help]? [Yes]";
// The run of spaces after the name tells this line from the unpadded "Moving" line that
// AskOverwrite prints after an answer.
const std::string kOpen = "Moving C:\\SRC\\BB.TXT        to D:\\DEST...";
const std::string kClash = "BB.TXT already exists in [D:\\DEST]!";

// Rows fill these fields by position, and several neighbours share the type int16_t, so two
// swapped numbers would still compile and test the wrong flag.
struct Answer {
  // Also becomes the last part of the test's name, so it has to be unique and may hold only
  // letters, digits and underscores.
  const char* label;
  std::string keys;
  // With 1 the screen starts with the engine's open line and an answer can add a closing line such
  // as "Skipping ..."; with 0 both are absent.
  int16_t listNamesFlag;
  // What the prompt leaves behind.
  bool ends;
  // Changes only when a rename is completed: "rnew.txt" and Enter give NEW.TXT, while "rab" cut
  // off by the end of the input leaves BB.TXT.
  std::string name;
  // The call starts with 2. Yes and Enter make it 1; No, Delete and a skipped rename make it 0;
  // for Always, a new name or an ended run, 2 is expected.
  int16_t fileAction;
  // All three start at 0. "Y" raises pending but Enter does not, although both echo "Yes" and give
  // action 1; Always raises always and pending together; Delete raises deleteFlag alongside action
  // 0.
  int16_t always, pending, deleteFlag;
  Lines screen;
};
// Printed by its label, so that a test shows as a short name.
void PrintTo(const Answer& c, std::ostream* os) { *os << c.label; }

class AskOverwriteTest : public ::testing::TestWithParam<Answer> {};

// Catching RunEnd by hand, instead of expecting a throw, lets one body serve rows that return and
// rows that end the run; the same checks then show what an ended run leaves behind.
TEST_P(AskOverwriteTest, AnswerFlagsAndScreen) {
  const Answer& c = GetParam();
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput(c.keys);
  listNames = c.listNamesFlag;
  alwaysOverwrite = 0;
  overwritePending = 0;
  deleteSource = 0;
  // As the engine leaves it: the file's line open.
  if (listNames == 1) con::Print(kOpen + " ");
  std::string name = "BB.TXT";
  int16_t fileAction = 2;
  bool ended = false;
  try {
    AskOverwrite("D:\\DEST\\", name, "C:\\SRC\\BB.TXT", fileAction);
  } catch (const RunEnd&) {
    ended = true;
  }
  EXPECT_EQ(ended, c.ends);
  EXPECT_EQ(name, c.name);
  EXPECT_EQ(fileAction, c.fileAction);
  EXPECT_EQ(alwaysOverwrite, c.always);
  EXPECT_EQ(overwritePending, c.pending);
  EXPECT_EQ(deleteSource, c.deleteFlag);
  EXPECT_EQ(testing::TakeLines(), c.screen);
  // Back to the defaults of runstate.cpp, since later tests read the same globals. A failed EXPECT
  // does not return, so this point is reached even when a check fails.
  listNames = 1;
  alwaysOverwrite = overwritePending = deleteSource = 0;
}

const Lines kHelp = {
    "[Y]es    - Overwrite          [N]o     - Don't Overwrite",
    "[R]ename - Move With New      [D]elete - Don't Overwrite",
    "            File Name                     But Delete Source",
    "[A]lways - Auto Overwrite     [Q]uit   - Abort Move From",
    "                                          This Point On",
};

// Lets kHelp be spliced into the middle of an expected screen: the help row joins 4 lines, the 5
// of kHelp and 2 more into 11.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A key that is no answer brings the question again on a new line: "x 1\tn" has four of them,
// hence four bare questions before the one ending in "No". An extended key counts once, its scan
// code being swallowed; taken as a letter, the code of PgDn would quit. An empty new name leads to
// a second choice of rename, skip or quit. The end of the input echoes "No" but ends the run with
// the action still 2, where a typed "n" sets 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, AskOverwriteTest,
    ::testing::Values(Answer{"yes",
                             "Y",
                             1,
                             false,
                             "BB.TXT",
                             1,
                             0,
                             1,
                             0,
                             {kOpen, "", kClash, kQuestion + " Yes", "", "Moving C:\\SRC\\BB.TXT to D:\\DEST..."}},
                      Answer{"yes_lower_case", "y", 0, false, "BB.TXT", 1, 0, 1, 0, {"", kClash, kQuestion + " Yes"}},
                      Answer{"enter", "\r", 1, false, "BB.TXT", 1, 0, 0, 0, {kOpen, "", kClash, kQuestion + " Yes"}},
                      Answer{"no",
                             "n",
                             1,
                             false,
                             "BB.TXT",
                             0,
                             0,
                             0,
                             0,
                             {kOpen, "", kClash, kQuestion + " No", "", "Skipping C:\\SRC\\BB.TXT..."}},
                      Answer{"no_without_names", "N", 0, false, "BB.TXT", 0, 0, 0, 0, {"", kClash, kQuestion + " No"}},
                      Answer{"delete",
                             "d",
                             1,
                             false,
                             "BB.TXT",
                             0,
                             0,
                             0,
                             1,
                             {kOpen, "", kClash, kQuestion + " Delete", "", "Deleting C:\\SRC\\BB.TXT..."}},
                      Answer{"always",
                             "a",
                             1,
                             false,
                             "BB.TXT",
                             2,
                             1,
                             1,
                             0,
                             {kOpen, "", kClash, kQuestion + " Always", "", "Overwrite [Always]", "",
                              "Moving C:\\SRC\\BB.TXT to D:\\DEST..."}},
                      Answer{"always_without_names",
                             "A",
                             0,
                             false,
                             "BB.TXT",
                             2,
                             1,
                             1,
                             0,
                             {"", kClash, kQuestion + " Always", "", "Overwrite [Always]"}},
                      Answer{"quit", "q", 1, true, "BB.TXT", 2, 0, 0, 0, {kOpen, "", kClash, kQuestion + " Quit"}},
                      Answer{"help_then_yes", "?y", 0, false, "BB.TXT", 1, 0, 1, 0,
                             Join({{"", kClash, kQuestion + " Help", ""}, kHelp, {"", kQuestion + " Yes"}})},
                      Answer{"other_keys_ask_again",
                             "x 1\tn",
                             0,
                             false,
                             "BB.TXT",
                             0,
                             0,
                             0,
                             0,
                             {"", kClash, kQuestion, kQuestion, kQuestion, kQuestion, kQuestion + " No"}},
                      // Extended keys whose scan codes are the codes of answer letters:
                      // PgDn 51h "Q", Ins 52h "R", F10 44h "D", F7 41h "A", and Up 48h.
                      Answer{"extended_keys_are_no_answer",
                             "\x1b[6~\x1b[2~\x1b[21~\x1b[18~\x1b[An",
                             0,
                             false,
                             "BB.TXT",
                             0,
                             0,
                             0,
                             0,
                             {"", kClash, kQuestion, kQuestion, kQuestion, kQuestion, kQuestion, kQuestion + " No"}},
                      Answer{"rename_free_name",
                             "rnew.txt\r",
                             1,
                             false,
                             "NEW.TXT",
                             2,
                             0,
                             0,
                             0,
                             {kOpen, "", kClash, kQuestion + " Rename", "Enter New Name: NEW.TXT",
                              "Moving C:\\SRC\\BB.TXT to D:\\DEST as NEW.TXT..."}},
                      Answer{"rename_without_names",
                             "Rnew\r",
                             0,
                             false,
                             "NEW",
                             2,
                             0,
                             0,
                             0,
                             {"", kClash, kQuestion + " Rename", "Enter New Name: NEW"}},
                      Answer{"rename_then_skip",
                             "r\rs",
                             1,
                             false,
                             "BB.TXT",
                             0,
                             0,
                             0,
                             0,
                             {kOpen, "", kClash, kQuestion + " Rename",
                              "Enter New Name: [R]ename,[S]kip File, or [Q]uit : Skip", "",
                              "Skipping C:\\SRC\\BB.TXT..."}},
                      Answer{"rename_then_quit",
                             "r\rq",
                             1,
                             true,
                             "BB.TXT",
                             2,
                             0,
                             0,
                             0,
                             {kOpen, "", kClash, kQuestion + " Rename",
                              "Enter New Name: [R]ename,[S]kip File, or [Q]uit : Quit", "", "Aborted!"}},
                      // The end of the input: the answer that changes nothing, then the end.
                      Answer{"end_of_input", "", 1, true, "BB.TXT", 2, 0, 0, 0, {kOpen, "", kClash, kQuestion + " No"}},
                      Answer{"end_of_input_after_extended_key",
                             "\x1b[6~",
                             0,
                             true,
                             "BB.TXT",
                             2,
                             0,
                             0,
                             0,
                             {"", kClash, kQuestion, kQuestion + " No"}},
                      Answer{"end_of_input_in_name",
                             "rab",
                             0,
                             true,
                             "BB.TXT",
                             2,
                             0,
                             0,
                             0,
                             {"", kClash, kQuestion + " Rename", "Enter New Name: AB", "", "Aborted!"}}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.label); });

struct Shown {
  std::string destinationDir;
  std::string clashLine;
};

// How the destination is named in the clash line.
TEST(AskOverwrite, NamesTheDestination) {
  // A plain directory loses its closing backslash, a root keeps it, and a path ending in "\.\" is
  // shown as words. That last form is what ResolveDestination makes of a typed ".", with a
  // backslash added.
  const std::vector<Shown> cases = {
      {"D:\\DEST\\", "A.TXT already exists in [D:\\DEST]!"},
      {"C:\\", "A.TXT already exists in [C:\\]!"},
      {"C:\\DATA\\.\\", "A.TXT already exists in [Current Directory]!"},
  };
  for (const Shown& c : cases) {
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput("n");
    listNames = 0;
    std::string name = "A.TXT";
    int16_t fileAction = 2;
    AskOverwrite(c.destinationDir, name, "E:\\A.TXT", fileAction);
    const Lines lines = testing::TakeLines();
    ASSERT_GE(lines.size(), 2u) << c.destinationDir;
    EXPECT_EQ(lines[1], c.clashLine);
    listNames = 1;
  }
}

}  // namespace
}  // namespace mover
