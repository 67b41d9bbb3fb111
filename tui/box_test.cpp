/*
 * Checks boxes and coloured text as whole screen pictures, and the measuring, fitting and number
 * functions by tables of input and result. A picture test draws on the test console, builds the
 * expected Screen by hand with Draw, and has ScreenIs compare the two through kLegend. The console
 * and colorCodeBackground are shared by all cases, so the loops that draw call SetUp again before
 * each one.
 */
#include "tui/box.h"

#include <gtest/gtest.h>

#include <vector>

#include "dosapi/console.h"
#include "tui/picture_testing.h"

namespace tui {
namespace {

using testing::Draw;
using testing::Legend;
using testing::Screen;
using testing::ScreenIs;

// One letter for each attribute byte that the pictures use. The high half is the background and
// the low half the foreground, with 0x80 on top for blinking: 0x94 is 0x80 + 0x10 + 4.
const Legend kLegend = {
    {'.', 0x07},  // the console's start attribute
    {'p', 0x17},  // the background pattern
    {'s', 0x08},  // shadow
    {'k', 0x30},  // black on cyan
    {'l', 0x3B},  // light cyan on cyan
    {'d', 0x38},  // dark grey on cyan
    {'W', 0x1F},  // white on blue
    {'L', 0x19},  // light blue on blue
    {'D', 0x18},  // dark grey on blue
    {'t', 0x1E},  // yellow on blue
    {'g', 0x2F},  // white on green
    {'r', 0x14},  // red on blue
    {'R', 0x04},  // red on black
    {'B', 0x94},  // blinking red on blue
    {'m', 0x85},  // blinking magenta on black
};

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::testing::Reset(con::Mode::kFullScreen, 3);
    colorCodeBackground = 255;
  }
  // The setting is a global, so a value left by the last case would reach tests outside this
  // fixture.
  void TearDown() override { colorCodeBackground = 255; }
};

// One call of DrawBox and its picture. `attrs` is one column wider and one row longer than `text`,
// because the shadow falls to the right and below.
struct BoxCase {
  const char* name;
  int16_t x1, y1, x2, y2, style, bg, fg, fgLit;
  std::string title;
  std::vector<std::u32string_view> text;  // the box, from (x1, y1)
  std::vector<std::string_view> attrs;    // the box and its shadow, from (x1, y1)
  uint8_t attributeAfter;
};

// The captions cover both ways of centring. Over 78 columns a title of 10 leaves 68 and starts 34
// cells in; one of 11 leaves 67 and starts 33 - 1 = 32 cells in. The 16-column boxes do the same
// with 14 and 13 to spare.
TEST_F(BoxTest, DrawBoxPictures) {
  const BoxCase cases[] = {
      {"title banner",
       1,
       1,
       78,
       4,
       1,
       3,
       0,
       11,
       "",
       {
           U"┌────────────────────────────────────────────────────────────────────────────┐",
           U"│                                                                            │",
           U"│                                                                            │",
           U"└────────────────────────────────────────────────────────────────────────────┘",
       },
       {
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkklp",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllls",
           "pssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
       },
       0x37},
      {"caption of 10",
       1,
       1,
       78,
       6,
       2,
       3,
       0,
       11,
       "Corvaline!",
       {
           U"┌────────────────────────────────────────────────────────────────────────────┐",
           U"│                                                                            │",
           U"│                                                                            │",
           U"│                                                                            │",
           U"└────────────────────────────────────────────────────────────────────────────┘",
           U"                                  Corvaline!                                  ",
       },
       {
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkklp",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkddddddddddkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkks",
           "pssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
       },
       0x37},
      {"caption of 11",
       1,
       1,
       78,
       6,
       2,
       3,
       0,
       11,
       "Corvaline 2",
       {
           U"┌────────────────────────────────────────────────────────────────────────────┐",
           U"│                                                                            │",
           U"│                                                                            │",
           U"│                                                                            │",
           U"└────────────────────────────────────────────────────────────────────────────┘",
           U"                                Corvaline 2                                   ",
       },
       {
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkklp",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkls",
           "kllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllls",
           "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkdddddddddddkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkks",
           "pssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
       },
       0x37},
      {"even spare",
       5,
       3,
       20,
       8,
       2,
       1,
       15,
       9,
       "Hi",
       {
           U"┌──────────────┐",
           U"│              │",
           U"│              │",
           U"│              │",
           U"└──────────────┘",
           U"       Hi       ",
       },
       {
           "WWWWWWWWWWWWWWWLp",
           "WWWWWWWWWWWWWWWLs",
           "WWWWWWWWWWWWWWWLs",
           "WWWWWWWWWWWWWWWLs",
           "WLLLLLLLLLLLLLLLs",
           "WWWWWWWDDWWWWWWWs",
           "pssssssssssssssss",
       },
       0x17},
      {"odd spare",
       5,
       3,
       20,
       8,
       2,
       1,
       15,
       9,
       "Hey",
       {
           U"┌──────────────┐",
           U"│              │",
           U"│              │",
           U"│              │",
           U"└──────────────┘",
           U"     Hey        ",
       },
       {
           "WWWWWWWWWWWWWWWLp",
           "WWWWWWWWWWWWWWWLs",
           "WWWWWWWWWWWWWWWLs",
           "WWWWWWWWWWWWWWWLs",
           "WLLLLLLLLLLLLLLLs",
           "WWWWWDDDWWWWWWWWs",
           "pssssssssssssssss",
       },
       0x17},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once for the whole test, so each further case needs its own reset.
    SetUp();
    // A patterned screen shows up any cell that DrawBox touches by mistake. The two 'p' corners in
    // each picture are cells that the shadow must leave out.
    const Screen before = testing::Pattern('p');
    testing::Show(before, kLegend);
    DrawBox(c.x1, c.y1, c.x2, c.y2, c.style, c.bg, c.fg, c.fgLit, c.title);
    // The expected screen starts from the same pattern, so everything outside the box has to stay
    // unchanged.
    Screen want = before;
    int row = c.y1;
    for (std::u32string_view line : c.text) Draw(want, c.x1, row++, {line});
    row = c.y1;
    // No text is given here: the shadow changes attributes only, and the pattern's characters must
    // still show through it.
    for (std::string_view line : c.attrs) Draw(want, c.x1, row++, {}, {line});
    EXPECT_TRUE(ScreenIs(want, kLegend));
    // The box's background with foreground 7, so background 3 gives 0x37.
    EXPECT_EQ(con::TextAttribute(), c.attributeAfter);
  }
}

// The input, the setting it runs under, and what should be seen. `shown` and `attrs` hold one
// character for each visible cell, and codes take up none.
struct ColoredCase {
  std::string text;
  uint8_t background;  // colorCodeBackground
  std::u32string_view shown;
  std::string_view attrs;
  uint8_t attributeAfter;
};

// Written from (1, 1) with white on green in force.
TEST_F(BoxTest, WriteColoredSwitchesColoursAtCodes) {
  // The broken codes must come out as plain text: too few digits, a letter in a digit's place, or
  // a missing closing sign. "x%070%" ends in a code that colours no cell, so only attributeAfter
  // can show that it took effect.
  const ColoredCase cases[] = {
      {"ab%141%cd", 255, U"abcd", "ggtt", 0x1E},
      {"50% off", 255, U"50% off", "ggggggg", 0x2F},
      {"%12% x", 255, U"%12% x", "gggggg", 0x2F},
      {"100%", 255, U"100%", "gggg", 0x2F},
      {"%07a%b", 255, U"%07a%b", "gggggg", 0x2F},
      {"%%141%x", 255, U"%x", "gt", 0x1E},
      {"%201%z", 255, U"z", "B", 0x94},
      {"%450%x%049%y", 255, U"xy", ".R", 0x04},  // 45 is no colour: 7; 9 is no background: 0
      {"%040%r", 1, U"r", "r", 0x14},            // the setting's background instead of the digit
      {"%045%r", 9, U"r", "R", 0x04},            // a setting above 7 gives black
      {"%213%a", 0, U"a", "m", 0x85},
      {"x%070%", 255, U"x", "g", 0x07},
  };
  for (const ColoredCase& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    colorCodeBackground = c.background;
    // Set after SetUp, whose reset would otherwise put the console's start attribute back.
    con::SetTextAttribute(0x2F);
    WriteColored(c.text);
    Screen want = testing::Blank('.');
    Draw(want, 1, 1, {c.shown}, {c.attrs});
    EXPECT_TRUE(ScreenIs(want, kLegend));
    EXPECT_EQ(con::TextAttribute(), c.attributeAfter);
    // The text starts in column 1, so the cursor ends one past the visible characters: column 5
    // for "ab%141%cd", as the code does not move it.
    EXPECT_EQ(con::CursorColumn(), static_cast<int>(c.shown.size()) + 1);
  }
}

TEST_F(BoxTest, VisibleLengthSkipsCodes) {
  // Only complete codes are taken off. "%%141%x" has 7 characters and loses 5, which leaves 2,
  // while "%0701%" has a digit where the closing sign belongs and keeps all 6.
  const std::pair<std::string, int16_t> cases[] = {
      {"%070%abc%141%", 3}, {"", 0},      {"50% off", 7}, {"%%141%x", 2},
      {"%0701%", 6},        {"%070%", 0}, {"%070", 4},    {"a%1%2%3%", 8},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(VisibleLength(text), length) << text;
}

// Covers padding, an exact fit and cutting. In the first case three characters are visible, so two
// blanks are added behind the final code. Widths of zero and below give an empty string, even when
// the text opens with a code.
TEST_F(BoxTest, FitToWidth) {
  struct FitCase {
    std::string text;
    int16_t width;
    std::string fitted;
  };
  const FitCase cases[] = {
      {"%070%abc%141%", 5, "%070%abc%141%  "},
      {"abcdef", 4, "abcd"},
      {"%070%abcdef", 2, "%070%ab"},
      {"ab", 5, "ab   "},
      {"abc", 3, "abc"},
      {"%141%xyz", 3, "%141%xyz"},
      {"ab%141%cd%070%", 3, "ab%141%c"},  // codes after the last visible character go
      {"abcd", 2, "ab"},                  // short texts are cut by characters
      {"%141%abcdef", 0, ""},
      {"abcdef", -3, ""},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitToWidth(c.text, c.width), c.fitted) << c.text << " to " << c.width;
  }
}

TEST_F(BoxTest, ParseLongReadsTheLeadingNumber) {
  // The number ends at the first character that does not fit: "12 " stops at the trailing blank
  // and "7-3" at the minus. "--5" stops at its second sign with no digit read, which gives 0. The
  // lowest value is written as a subtraction because 2147483648 itself does not fit a 32-bit int.
  const std::pair<std::string, int32_t> cases[] = {
      {"12a", 12},
      {"a12", 0},
      {"", 0},
      {" -7", -7},
      {"+5", 5},
      {"12 ", 12},
      {"7-3", 7},
      {"-", 0},
      {"   ", 0},
      {"--5", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      // A digit that leaves the 32-bit range ends the number before it.
      {"2147483648", 214748364},
  };
  // The quotes in the message make blank and empty inputs visible when a case fails.
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseLong(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace tui
