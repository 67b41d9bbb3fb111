/*
 * Checks yes/no questions and notices by comparing the whole screen with pictures kept in tables.
 * The fixture sets up a patterned background and the key input; the expected picture is that
 * background with the dialog drawn over it. The question tables run twice: through OpenQuestion,
 * ReadYesNo and RestoreRegion, where the open dialog can be seen, and through AskYesNo, which has
 * closed it by the time it returns. The default and the escape flag are globals, so each case sets
 * them anew.
 */
#include "tui/message.h"

#include <gtest/gtest.h>

#include "dosapi/console.h"
#include "tui/picture_testing.h"
#include "tui/region.h"

namespace tui {
namespace {

using testing::Draw;
using testing::Legend;
using testing::Screen;
using testing::ScreenIs;

// The values must differ, as a cell is read back as the first letter whose value matches. An
// unlisted attribute reads as '?', which no picture here contains.
const Legend kLegend = {
    {'p', 0x17},  // the background pattern
    {'c', 0x03},  // cyan on black: the dialog
    {'r', 0x0C},  // light red on black: its text
    {'a', 0x0B},  // light cyan on black: the answer
    {'s', 0x08},  // shadow
};

class MessageTest : public ::testing::Test {
 protected:
  // Returns the picture that was put on the screen, not a capture, so it can serve as the expected
  // result after closing. An Esc leaves yesNoEscaped true, so without clearing it here the next
  // case would start with it set.
  Screen Start(std::string_view keys) {
    con::testing::Reset(con::Mode::kFullScreen, 3);
    con::testing::SetInput(keys);
    yesNoDefault = true;
    yesNoEscaped = false;
    Screen s = testing::Pattern('p');
    testing::Show(s, kLegend);
    return s;
  }
  void TearDown() override {
    yesNoDefault = true;
    yesNoEscaped = false;
  }

  // The state every dialog leaves behind.
  static void ExpectClosed(const Screen& before) {
    EXPECT_TRUE(ScreenIs(before, kLegend));
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    con::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(x2, 80);
    EXPECT_EQ(y2, 25);
    EXPECT_EQ(con::CursorColumn(), 1);
    EXPECT_EQ(con::CursorRow(), 1);
    // RestoreRegion sets colours 14 on 0, hence 0Eh; it does not bring back the colours in force
    // before.
    EXPECT_EQ(con::TextAttribute(), 0x0E);
  }
};

// A dialog window on rows 12-14 and its shadow, from its left column on.
struct Geometry {
  std::string text;
  int left;
  // Absolute column of the cursor after the text: left + 2 + length, so 17 + 2 + 40 = 59. The
  // notices put 0, as their test does not read it.
  int answerColumn;
  std::u32string_view rows[3];
  // Three dialog rows and the row below. The second and third run one cell past the frame for the
  // shadow; the fourth starts with a blank, so the cell under the left edge keeps the background.
  std::string_view attrs[4];
};

// Lengths 40 and 41 share columns 17 to 64: half the length, rounded down, is 20 for both, giving
// 37 - 20 and 44 + 20. Only the answer moves, from column 59 to 60.
const Geometry kQuestions[] = {
    {"The directory C:\\CORV\\ exists. Continue?",
     17,
     59,
     {U"╒══════════════════════════════════════════════╕", U"│ The directory C:\\CORV\\ exists. Continue?     │",
      U"╘══════════════════════════════════════════════╛"},
     {"cccccccccccccccccccccccccccccccccccccccccccccccc", "ccrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrccccccs",
      "ccccccccccccccccccccccccccccccccccccccccccccccccs", " ssssssssssssssssssssssssssssssssssssssssssssssss"}},
    {"The directory C:\\CORV\\ exists. Continue? ",
     17,
     60,
     {U"╒══════════════════════════════════════════════╕", U"│ The directory C:\\CORV\\ exists. Continue?     │",
      U"╘══════════════════════════════════════════════╛"},
     {"cccccccccccccccccccccccccccccccccccccccccccccccc", "ccrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrcccccs",
      "ccccccccccccccccccccccccccccccccccccccccccccccccs", " ssssssssssssssssssssssssssssssssssssssssssssssss"}},
    {"", 37, 39, {U"╒══════╕", U"│      │", U"╘══════╛"}, {"cccccccc", "ccccccccs", "ccccccccs", " ssssssss"}},
};

struct Answer {
  const char* name;
  std::string keys;
  bool defaultYes;
  bool yes;
  bool escaped;
  std::u32string_view echo;
  std::string_view echoAttrs;
  int next;  // the key left for the next read, or none
};

constexpr int kNone = -2;

// A trailing Z shows that reading stops right after the answer key. Where No is shown first and
// stays, the third echo cell keeps the dialog's cyan ("aac"); where Yes stood there, the blank
// over its s has the answer colour ("aaa"). Enter is expected to give Yes for both defaults.
const Answer kAnswers[] = {
    {"y", "yZ", true, true, false, U"Yes", "aaa", 'Z'},
    {"Y", "Y", true, true, false, U"Yes", "aaa", kNone},
    {"n", "nZ", true, false, false, U"No ", "aaa", 'Z'},
    {"N", "N", true, false, false, U"No ", "aaa", kNone},
    {"Enter", "\nZ", true, true, false, U"Yes", "aaa", 'Z'},
    {"Esc", "\x1b", true, false, true, U"No ", "aaa", kNone},
    {"other keys, then n", "q7 \t\x7fnZ", true, false, false, U"No ", "aaa", 'Z'},
    // Extended keys, whatever their scan codes: F1, Up, Shift+F6 (scan code
    // 59h, "Y") and Alt+F7 (6Eh, "n").
    {"extended keys, then n", "\x1bOP\x1b[A\x1b[17;2~nZ", true, false, false, U"No ", "aaa", 'Z'},
    {"extended keys, then y", "\x1b[18;3~yZ", true, true, false, U"Yes", "aaa", 'Z'},
    {"No shown, y", "y", false, true, false, U"Yes", "aaa", kNone},
    {"No shown, Enter", "\n", false, true, false, U"Yes", "aaa", kNone},
    {"No shown, n", "n", false, false, false, U"No ", "aac", kNone},
    {"No shown, Esc", "\x1b", false, false, true, U"No ", "aac", kNone},
    // Input that has ended answers as Esc does instead of waiting forever.
    {"end of input", "", true, false, true, U"No ", "aaa", kNone},
};

TEST_F(MessageTest, QuestionWindowAndEcho) {
  for (const Geometry& g : kQuestions) {
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE("question of " + std::to_string(g.text.size()) + " characters, " + a.name);
      const Screen before = Start(a.keys);
      // Has to follow Start, which sets the default back to true.
      yesNoDefault = a.defaultYes;
      RegionBuffer buffer{};
      OpenQuestion(buffer, g.text);
      EXPECT_EQ(ReadYesNo(), a.yes);
      EXPECT_EQ(yesNoEscaped, a.escaped);

      Screen want = before;
      Draw(want, g.left, 12, {g.rows[0], g.rows[1], g.rows[2]}, {g.attrs[0], g.attrs[1], g.attrs[2], g.attrs[3]});
      Draw(want, g.answerColumn, 13, {a.echo}, {a.echoAttrs});
      EXPECT_TRUE(ScreenIs(want, kLegend));

      RestoreRegion(buffer);
      EXPECT_TRUE(ScreenIs(before, kLegend));
    }
  }
}

TEST_F(MessageTest, AskYesNoAnswersAndClosesItsWindow) {
  for (const Geometry& g : kQuestions) {
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE("question of " + std::to_string(g.text.size()) + " characters, " + a.name);
      const Screen before = Start(a.keys);
      yesNoDefault = a.defaultYes;
      EXPECT_EQ(AskYesNo(g.text), a.yes);
      EXPECT_EQ(yesNoEscaped, a.escaped);
      ExpectClosed(before);
      if (a.next != kNone) {
        ASSERT_TRUE(con::KeyPressed());
        EXPECT_EQ(con::ReadKey(), a.next);
      }
    }
  }
}

// The extended-key cases above mean something only if these keys arrive
// with scan codes that read as answer letters.
TEST_F(MessageTest, ExtendedKeysOfTheCasesCarryLetterScanCodes) {
  // Each key is read as two values, 0 and then the scan code. A reader that took the second for a
  // key of its own would answer Yes to Shift+F6 and No to Alt+F7.
  Start("\x1b[17;2~\x1b[18;3~");
  EXPECT_EQ(con::ReadKey(), 0);
  EXPECT_EQ(con::ReadKey(), 'Y');
  EXPECT_EQ(con::ReadKey(), 0);
  EXPECT_EQ(con::ReadKey(), 'n');
}

TEST_F(MessageTest, EscapedStaysSetUntilTheCallerClearsIt) {
  Start("\x1b");
  EXPECT_FALSE(AskYesNo("Go on? "));
  EXPECT_TRUE(yesNoEscaped);
  // Only the input is replaced; calling Start again would clear the flag under test.
  con::testing::SetInput("y");
  EXPECT_TRUE(AskYesNo("Go on? "));
  EXPECT_TRUE(yesNoEscaped);
}

// The edges follow the halved length here too: 15 characters give 37 - 7 = 30 and 43 + 7 = 50.
const Geometry kNotices[] = {
    {"Copying READ.ME",
     30,
     0,
     {U"╒═══════════════════╕", U"│ Copying READ.ME   │", U"╘═══════════════════╛"},
     {"ccccccccccccccccccccc", "ccrrrrrrrrrrrrrrrccccs", "cccccccccccccccccccccs", " sssssssssssssssssssss"}},
    {"Please wait!",
     31,
     0,
     {U"╒═════════════════╕", U"│ Please wait!    │", U"╘═════════════════╛"},
     {"ccccccccccccccccccc", "ccrrrrrrrrrrrrcccccs", "cccccccccccccccccccs", " sssssssssssssssssss"}},
};

TEST_F(MessageTest, NoticeWindow) {
  for (const Geometry& g : kNotices) {
    SCOPED_TRACE(g.text);
    const Screen before = Start("");
    RegionBuffer buffer{};
    OpenNotice(buffer, g.text);
    Screen want = before;
    Draw(want, g.left, 12, {g.rows[0], g.rows[1], g.rows[2]}, {g.attrs[0], g.attrs[1], g.attrs[2], g.attrs[3]});
    EXPECT_TRUE(ScreenIs(want, kLegend));
    EXPECT_EQ(con::TextAttribute(), 0x0B);
    RestoreRegion(buffer);
    EXPECT_TRUE(ScreenIs(before, kLegend));
  }
}

TEST_F(MessageTest, TimedMessageWaitsWithoutReadingKeys) {
  // 65535 would be -1 as a signed 16-bit value, so it shows that the unsigned range is kept.
  for (uint16_t ms : {uint16_t{0}, uint16_t{2000}, uint16_t{65535}}) {
    SCOPED_TRACE(ms);
    const Screen before = Start("ab");
    const uint64_t start = con::testing::Now();
    ShowTimedMessage("Copying READ.ME", ms);
    EXPECT_EQ(con::testing::Now() - start, ms);
    ExpectClosed(before);
    // Keys pressed meanwhile are there for the next read.
    ASSERT_TRUE(con::KeyPressed());
    EXPECT_EQ(con::ReadKey(), 'a');
    EXPECT_EQ(con::ReadKey(), 'b');
  }
}

}  // namespace
}  // namespace tui
