#include "mover/newname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "mover/test_output.h"

namespace mover {
namespace {

using Lines = std::vector<std::string>;

struct EntryCase {
  const char* label;
  std::string keys;  // as a terminal sends them; the end of it ends the input
  std::string name;  // what the entry gives back
  int16_t result;
  Lines screen;
};
// Printed by its label, so that a test shows as a short name.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class EnterNewNameTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EnterNewNameTest, NameResultAndScreen) {
  const EntryCase& c = GetParam();
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput(c.keys);
  con::Print("Enter New Name: ");
  std::string name = "BB.TXT";
  int16_t result = 0;
  EnterNewName(name, 12, 17, result);
  EXPECT_EQ(name, c.name);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(con::CursorType(), 0x2000) << "the cursor is hidden again";
  EXPECT_EQ(testing::TakeLines(), c.screen);
}

const std::string kAsk = "[R]ename,[S]kip File, or [Q]uit : ";
// The same question where it ends its row: the screen keeps no trailing blank.
const std::string kAskAlone = "[R]ename,[S]kip File, or [Q]uit :";

INSTANTIATE_TEST_SUITE_P(
    Keys, EnterNewNameTest,
    ::testing::Values(
        EntryCase{"typed", "new.txt\r", "NEW.TXT", 0, {"Enter New Name: NEW.TXT"}},
        EntryCase{"line_feed_is_enter", "x\n", "X", 0, {"Enter New Name: X"}},
        EntryCase{"limit", "abcdefghijklmno\r", "ABCDEFGHIJKL", 0, {"Enter New Name: ABCDEFGHIJKL"}},
        EntryCase{"backspace_after_limit", "abcdefghijklm\x7f\r", "ABCDEFGHIJK", 0, {"Enter New Name: ABCDEFGHIJK"}},
        EntryCase{"backspace_on_empty",
                  "\x7f\x7f"
                  "ab\x7f\r",
                  "A",
                  0,
                  {"Enter New Name: A"}},
        EntryCase{"all_erased_then_typed",
                  "ab\x7f\x7f"
                  "c\r",
                  "C",
                  0,
                  {"Enter New Name: C"}},
        EntryCase{"keeps_what_is_typed", "a*\\ .b\r", "A*\\ .B", 0, {"Enter New Name: A*\\ .B"}},
        // An extended key is two characters of the name, and counts twice.
        EntryCase{"arrow_key", "a\x1b[A\r", std::string("A\0H", 3), 0, {"Enter New Name: A H"}},
        EntryCase{"arrow_at_limit",
                  "abcdefghijk\x1b[A\r",
                  std::string("ABCDEFGHIJK\0", 12),
                  0,
                  {"Enter New Name: ABCDEFGHIJK"}},
        EntryCase{"empty_then_skip", "\rs", "BB.TXT", 1, {"Enter New Name: " + kAsk + "Skip"}},
        EntryCase{"erased_then_skip", "a\x7f\rS", "BB.TXT", 1, {"Enter New Name: " + kAsk + "Skip"}},
        EntryCase{"empty_wrong_key_then_quit", "\rxq", "BB.TXT", 2, {"Enter New Name: " + kAskAlone, kAsk + "Quit"}},
        EntryCase{"empty_extended_key_then_quit",
                  "\r\x1b[19~Q",
                  "BB.TXT",
                  2,
                  {"Enter New Name: " + kAskAlone, kAsk + "Quit"}},
        EntryCase{"empty_then_rename",
                  "\rrnew\r",
                  "NEW",
                  0,
                  {"Enter New Name: " + kAsk + "Rename", "", "Enter New Name: NEW"}},
        // Nobody left to answer: the entry gives up as Quit does.
        EntryCase{"end_of_input_in_question", "\r", "BB.TXT", 2, {"Enter New Name: " + kAsk + "Quit"}},
        EntryCase{"end_of_input_while_typing", "ab", "BB.TXT", 2, {"Enter New Name: AB"}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

// Typing begins at the start column, not where the cursor happened to be.
TEST(EnterNewName, TypesFromTheStartColumn) {
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput("z\r");
  con::Print("Enter New Name: and more");
  std::string name = "A.TXT";
  int16_t result = 0;
  EnterNewName(name, 12, 17, result);
  EXPECT_EQ(name, "Z");
  EXPECT_EQ(con::testing::RowText(con::CursorRow()).substr(0, 24), "Enter New Name: Znd more");
}

}  // namespace
}  // namespace mover
