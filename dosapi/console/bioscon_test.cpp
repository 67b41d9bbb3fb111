/*
 * Drives the console through its public calls and checks what ends up in the screen cells, the
 * window and the cursor. The fixture resets to an 80 x 25 full screen before each of its tests, so
 * state left by one does not reach the next. Cursor positions are read back relative to the
 * window, while RowText and AttrAt take absolute screen rows and columns, so a test with a window
 * has to convert between the two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"

namespace {

using con::testing::RowText;

// Strips trailing blanks only; leading ones stay, because they show at which column the text
// begins.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A row is 160 bytes and the attribute is the second byte of its cell: (80, 25) gives 24 * 160 +
// 79 * 2 + 1 = 3999, the last byte of the screen.
uint8_t AttrAt(int x, int y) { return con::VideoMemory()[(y - 1) * 160 + (x - 1) * 2 + 1]; }

class BiosConsole : public ::testing::Test {
 protected:
  void SetUp() override { con::testing::Reset(con::Mode::kFullScreen); }
};

TEST_F(BiosConsole, StartsBlankWithWholeScreenWindow) {
  int x1, y1, x2, y2;
  con::GetWindow(x1, y1, x2, y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({1, 1, 80, 25}));
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 1);
  EXPECT_EQ(con::TextAttribute(), 0x07);
  EXPECT_EQ(RowText(13), std::string(80, ' '));
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(con::VideoMode(), 3);
}

TEST_F(BiosConsole, SetWindowIgnoresInvalidRectangles) {
  con::SetWindow(10, 5, 20, 8);
  // A valid SetWindow homes the cursor, so a cursor away from (1, 1) also shows that a rejected
  // call left it alone.
  con::MoveCursor(3, 2);
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c : std::vector<Case>{{21, 5, 20, 8},    // x1 > x2
                                  {10, 9, 20, 8},    // y1 > y2
                                  {0, 5, 20, 8},     // left of the screen
                                  {10, 0, 20, 8},    // above it
                                  {10, 5, 81, 8},    // right of it
                                  {10, 5, 20, 26}})  // below it
  {
    con::SetWindow(c.x1, c.y1, c.x2, c.y2);
    int x1, y1, x2, y2;
    con::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({10, 5, 20, 8}))
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(con::CursorColumn(), 3);
    EXPECT_EQ(con::CursorRow(), 2);
  }
  con::SetWindow(5, 5, 5, 5);  // one cell is a window
  EXPECT_EQ(con::CursorColumn(), 1);
  int x1, y1, x2, y2;
  con::GetWindow(x1, y1, x2, y2);
  // Four edges of 5 add up to 20.
  EXPECT_EQ(x1 + y1 + x2 + y2, 20);
}

TEST_F(BiosConsole, MoveCursorIsWindowRelativeAndIgnoredOutside) {
  con::SetWindow(11, 3, 30, 10);  // 20 x 8
  struct Case {
    int column, row;
    bool moves;
  };
  for (Case c : std::vector<Case>{
           {1, 1, true}, {20, 8, true}, {21, 1, false}, {1, 9, false}, {0, 1, false}, {1, 0, false}, {7, 4, true}}) {
    // Parks the cursor at a spot no case asks for, so that an ignored move can be told from one
    // that was carried out.
    con::MoveCursor(2, 2);
    con::MoveCursor(c.column, c.row);
    int wantC = c.moves ? c.column : 2, wantR = c.moves ? c.row : 2;
    EXPECT_EQ(con::CursorColumn(), wantC) << c.column << "," << c.row;
    EXPECT_EQ(con::CursorRow(), wantR) << c.column << "," << c.row;
  }
  con::MoveCursor(1, 1);
  con::WriteChar('Z');
  EXPECT_EQ(RowText(3)[10], 'Z');  // absolute column 11
}

TEST_F(BiosConsole, ForegroundAndBackgroundColours) {
  struct Case {
    int fg, bg;
    uint8_t attribute;
  };
  // Traced for {20, 3}: the foreground turns 0x8F into 0x80 | 0x04 = 0x84, then the background
  // gives 0x84 | 0x30 = 0xB4. In {7, 9} the foreground clears blink and the background wraps to 1,
  // hence 0x17.
  for (Case c :
       std::vector<Case>{{14, 1, 0x1E}, {15, 0, 0x0F}, {16 + 4, 3, 0xB4}, {31, 7, 0xFF}, {7, 9, 0x17}, {0, 15, 0x70}}) {
    con::SetTextAttribute(0x8F);  // blink and white before each case
    con::SetForeground(c.fg);
    con::SetBackground(c.bg);
    EXPECT_EQ(con::TextAttribute(), c.attribute) << c.fg << "," << c.bg;
  }
}

TEST_F(BiosConsole, TeletypeWrapsAtWindowEdgeAndScrollsWindowOnly) {
  // Rows outside the window must survive its scrolling.
  con::SetWindow(1, 1, 80, 25);
  con::MoveCursor(1, 2);
  con::WriteText("above");
  con::MoveCursor(1, 6);
  con::WriteText("below");
  con::SetWindow(3, 3, 7, 4);  // 5 x 2
  con::SetTextAttribute(0x1F);
  // Twelve letters in rows of five: "j" fills the last cell and scrolls at once, so "k" and "l"
  // land on the fresh row and the cursor ends in column 3.
  con::WriteText("abcdefghijkl");
  // abcde / fghij, then k wraps past the bottom: scroll, klm on the new row.
  EXPECT_EQ(Trim(RowText(2)), "above");
  EXPECT_EQ(Trim(RowText(3)), "  fghij");
  EXPECT_EQ(Trim(RowText(4)), "  kl");
  EXPECT_EQ(Trim(RowText(6)), "below");
  EXPECT_EQ(con::CursorColumn(), 3);
  EXPECT_EQ(con::CursorRow(), 2);
  // The row scrolled in is blank in the text attribute; cells beside the
  // window keep theirs.
  EXPECT_EQ(AttrAt(7, 4), 0x1F);
  EXPECT_EQ(AttrAt(8, 4), 0x07);
  EXPECT_EQ(AttrAt(2, 3), 0x07);
}

TEST_F(BiosConsole, WritingTheLastCellScrollsTheScreen) {
  con::MoveCursor(1, 1);
  con::WriteText("top");
  con::MoveCursor(80, 25);
  con::WriteChar('X');
  // The X was written on row 25 and moved up with its row, because the scroll does not wait for
  // another character.
  EXPECT_EQ(Trim(RowText(24)), std::string(79, ' ') + "X");
  EXPECT_EQ(Trim(RowText(25)), "");
  EXPECT_NE(Trim(RowText(1)), "top");
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 25);
}

TEST_F(BiosConsole, ControlCharacters) {
  con::SetWindow(11, 1, 30, 5);
  struct Case {
    std::string text;
    std::string row1, row2;
    int column, row;
  };
  for (const Case& c : std::vector<Case>{
           {"ab\bX", "aX", "", 3, 1},                           // back one column, nothing erased
           {"\b\bab", "ab", "", 3, 1},                          // not past the left edge
           {"ab\b", "ab", "", 2, 1},                            // backspace does not erase
           {"abc\rX", "Xbc", "", 2, 1},                         // to the window's first column
           {"ab\ncd", "ab", "  cd", 5, 2},                      // line feed keeps the column
           {"ab\r\ncd", "ab", "cd", 3, 2},                      // a line end
           {"a\ab", "ab", "", 3, 1},                            // the bell writes nothing
           {std::string("\x01\x1b", 2), "\x01\x1b", "", 3, 1},  // other codes are glyphs
       }) {
    // Also homes the cursor, so each case starts at column 1, row 1 of an empty window.
    con::ClearWindow();
    con::WriteText(c.text);
    // The window covers screen columns 11 to 30, which is offset 10 and length 20 in the row's
    // text.
    EXPECT_EQ(Trim(RowText(1).substr(10, 20)), c.row1) << c.text;
    EXPECT_EQ(Trim(RowText(2).substr(10, 20)), c.row2) << c.text;
    EXPECT_EQ(con::CursorColumn(), c.column) << c.text;
    EXPECT_EQ(con::CursorRow(), c.row) << c.text;
  }
}

TEST_F(BiosConsole, LineFeedOnTheLastRowScrolls) {
  con::SetWindow(1, 20, 80, 21);
  // Three lines in a window of two rows: the second line feed finds the cursor on row 21 and
  // pushes "one" out.
  con::WriteText("one\r\ntwo\r\nthree");
  EXPECT_EQ(Trim(RowText(20)), "two");
  EXPECT_EQ(Trim(RowText(21)), "three");
}

TEST_F(BiosConsole, ClearWindowAndClearToEndOfLine) {
  // Filling row 25 scrolls the screen, so that row ends up blank. The rows checked below, 5 to 10,
  // are still full of '#'.
  for (int y = 1; y <= 25; ++y) {
    con::MoveCursor(1, y);
    con::WriteText(std::string(80, '#'));
  }
  con::SetWindow(5, 5, 14, 7);
  con::SetTextAttribute(0x4E);
  con::MoveCursor(3, 2);
  con::ClearWindow();
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 1);
  // Columns 1-4 and 15-16 lie outside the window and keep their '#'; the ten between are cleared.
  EXPECT_EQ(RowText(5).substr(0, 16), "####          ##");
  EXPECT_EQ(RowText(8).substr(0, 16), "################");
  EXPECT_EQ(AttrAt(5, 7), 0x4E);
  EXPECT_EQ(AttrAt(15, 7), 0x07);

  con::SetWindow(1, 10, 40, 12);
  con::SetTextAttribute(0x17);
  con::MoveCursor(31, 1);
  con::ClearToEndOfLine();
  // Shows columns 29 to 42: clearing starts at the cursor's own cell, 31, and stops at the
  // window's edge, 40, not at the screen's.
  EXPECT_EQ(RowText(10).substr(28, 14), "##          ##");
  EXPECT_EQ(AttrAt(40, 10), 0x17);
  EXPECT_EQ(AttrAt(41, 10), 0x07);
  EXPECT_EQ(con::CursorColumn(), 31);  // the cursor stays
}

TEST_F(BiosConsole, VideoMemoryIsTheScreen) {
  uint8_t* v = con::VideoMemory();
  // Offset 328 is the character of column 5, row 3, and the next byte its attribute. The test goes
  // both ways: a direct write shows in RowText, and WriteChar shows in the memory.
  v[(3 - 1) * 160 + (5 - 1) * 2] = 'Q';
  v[(3 - 1) * 160 + (5 - 1) * 2 + 1] = 0x2A;
  EXPECT_EQ(RowText(3)[4], 'Q');
  con::MoveCursor(6, 3);
  con::SetTextAttribute(0x3B);
  con::WriteChar(0xDB);
  EXPECT_EQ(v[(3 - 1) * 160 + (6 - 1) * 2], 0xDB);
  EXPECT_EQ(v[(3 - 1) * 160 + (6 - 1) * 2 + 1], 0x3B);
}

TEST_F(BiosConsole, MonochromeModeAndCursorType) {
  con::testing::Reset(con::Mode::kFullScreen, 7);
  EXPECT_EQ(con::VideoMode(), 7);
  EXPECT_EQ(con::CursorType(), 0x0607);
  con::SetCursorType(0x2000);
  EXPECT_EQ(con::CursorType(), 0x2000);
}

// Stands outside the fixture because it needs line mode, where the cursor starts on the bottom row
// instead of the top one.
TEST(LineModeStart, CursorAtBottomLeft) {
  con::testing::Reset(con::Mode::kLines);
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 25);
}

}  // namespace
