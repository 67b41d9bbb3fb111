/*
 * Checks that framed windows are drawn cell for cell as pictured and that closing them brings back
 * what they covered. The tests put a patterned background into the video memory, open or save a
 * region over it, and compare the result with a copy of the background on which the expected
 * changes were drawn. Many then flood or redraw the screen and restore, so a cell put back in the
 * wrong place, or not at all, shows up. The window, cursor and colours left in the console are
 * checked as well, since later writes depend on them.
 */
#include "tui/region.h"

#include <gtest/gtest.h>

#include "dosapi/console.h"
#include "tui/picture_testing.h"

namespace tui {
namespace {

using testing::Blank;
using testing::Draw;
using testing::Legend;
using testing::Paint;
using testing::Pattern;
using testing::Screen;
using testing::ScreenIs;

// An attribute is the background times 16 plus the foreground, so colours 14 on 1 give 1Eh and 1
// on 7 give 71h.
const Legend kLegend = {
    {'.', 0x07},  // the console's start attribute
    {'p', 0x17},  // the background pattern
    {'c', 0x03},  // cyan on black: the windows
    {'t', 0x1E},  // yellow on blue: titles
    {'w', 0x0F},  // white on black: the close box
    {'s', 0x08},  // shadow
    {'b', 0x71},  // blue on light grey
};

class RegionTest : public ::testing::Test {
 protected:
  // videoSegment starts at the colour value even in mode 7, so a test that then finds kMonoSegment
  // knows that the call under test has set it.
  void Start(int videoMode = 3) {
    con::testing::Reset(con::Mode::kFullScreen, videoMode);
    videoSegment = kColorSegment;
    titleCloseBox = false;
  }
  void TearDown() override { titleCloseBox = false; }

  // Puts the busy background on the screen and returns it.
  Screen ShowPattern() {
    Screen s = Pattern('p');
    testing::Show(s, kLegend);
    return s;
  }

  static void ExpectWindow(int x1, int y1, int x2, int y2) {
    int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    con::GetWindow(ax1, ay1, ax2, ay2);
    EXPECT_EQ(ax1, x1);
    EXPECT_EQ(ay1, y1);
    EXPECT_EQ(ax2, x2);
    EXPECT_EQ(ay2, y2);
  }
};

// The installer's dialog window 5, 11, 75, 13 in cyan on black, style 8.
struct WindowCase {
  const char* name;
  std::string title;
  bool shadow;
  bool closeBox;
  std::u32string_view top;       // row 11, columns 5-75
  std::string_view topAttrs;     // row 11, columns 5-75
  // With a shadow this still starts with the background's letter, as the shadow begins one row
  // below the top edge. Its last cell, on row 14, is also the last of belowRow, so the two must
  // agree.
  std::string_view rightColumn;  // attributes of column 76, rows 11-14
  std::string_view belowRow;     // attributes of row 14, columns 5-76
};

TEST_F(RegionTest, OpenWindowDrawsFrameTitleAndShadow) {
  // The close box moves the title four columns right, its opening bar from column 7 to 11.
  // DrawFrame writes nothing in column 10 between the two, so the blank there is the one
  // ClearWindow left.
  const WindowCase cases[] = {
      {"titled, shadowed", "Setup", true, false,
       U"╒═╡ Setup ╞═══════════════════════════════════════════════════════════╕",
       "ccctttttttccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "psss",
       "psssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss"},
      {"no title", "", true, false, U"╒═════════════════════════════════════════════════════════════════════╕",
       "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "psss",
       "psssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss"},
      {"no shadow", "Setup", false, false, U"╒═╡ Setup ╞═══════════════════════════════════════════════════════════╕",
       "ccctttttttccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "pppp",
       "pppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppp"},
      {"close box", "Setup", true, true, U"╒═╡■╞ ╡ Setup ╞═══════════════════════════════════════════════════════╕",
       "cccwccctttttttccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "psss",
       "psssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss"},
  };
  for (int mode : {3, 7}) {
    for (const WindowCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", video mode " + std::to_string(mode));
      Start(mode);
      const Screen before = ShowPattern();
      titleCloseBox = c.closeBox;
      RegionBuffer buffer{};
      OpenWindow(buffer, 5, 11, 75, 13, 3, 0, 8, c.title, c.shadow);
      EXPECT_EQ(videoSegment, mode == 7 ? kMonoSegment : kColorSegment);

      Screen want = before;
      Draw(want, 5, 11,
           {c.top, U"│                                                                     │",
            U"╘═════════════════════════════════════════════════════════════════════╛"},
           {c.topAttrs, "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
            "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", c.belowRow});
      for (int row = 11; row <= 14; ++row) want.attrs[row - 1][75] = c.rightColumn[row - 11];
      EXPECT_TRUE(ScreenIs(want, kLegend));
      ExpectWindow(6, 12, 74, 12);
      EXPECT_EQ(con::CursorColumn(), 1);
      EXPECT_EQ(con::CursorRow(), 1);
      // The title is written in 14 on 1; afterwards the window must be back in its own 3 on 0.
      EXPECT_EQ(con::TextAttribute(), 0x03);

      // The window writes in its interior with relative positions.
      con::WriteText("Hello");
      EXPECT_EQ(testing::CharAt(6, 12), 'H');

      // Whatever is drawn over the window and around it, only columns 5-76
      // of rows 11-14 come back.
      con::SetWindow(1, 1, 80, 25);
      con::SetTextAttribute(0x71);
      con::ClearWindow();
      RestoreRegion(buffer);
      // The 72 by 4 cells come back without a shadow too, as OpenWindow saves the extra column and
      // row whatever the shadow flag says.
      Screen restored = Blank('b');
      for (int row = 11; row <= 14; ++row) {
        for (int column = 5; column <= 76; ++column) {
          restored.text[row - 1][column - 1] = before.text[row - 1][column - 1];
          restored.attrs[row - 1][column - 1] = before.attrs[row - 1][column - 1];
        }
      }
      EXPECT_TRUE(ScreenIs(restored, kLegend));
    }
  }
}

TEST_F(RegionTest, FrameStyles) {
  struct StyleCase {
    int16_t style;
    std::u32string_view rows[4];
    bool interiorWindow;
  };
  // Styles 9, 0 and -1 share the blank frame but differ in the window: above 0 it is the interior,
  // otherwise the whole rectangle.
  const StyleCase cases[] = {
      {1, {U"┌───┐", U"│   │", U"│   │", U"└───┘"}, true},   {2, {U"╔═══╗", U"║   ║", U"║   ║", U"╚═══╝"}, true},
      {3, {U"░░░░░", U"░   ░", U"░   ░", U"░░░░░"}, true},   {4, {U"▒▒▒▒▒", U"▒   ▒", U"▒   ▒", U"▒▒▒▒▒"}, true},
      {5, {U"▓▓▓▓▓", U"▓   ▓", U"▓   ▓", U"▓▓▓▓▓"}, true},   {6, {U"█████", U"█   █", U"█   █", U"█████"}, true},
      {7, {U"╓───╖", U"║   ║", U"║   ║", U"╙───╜"}, true},   {8, {U"╒═══╕", U"│   │", U"│   │", U"╘═══╛"}, true},
      {9, {U"     ", U"     ", U"     ", U"     "}, true},   {0, {U"     ", U"     ", U"     ", U"     "}, false},
      {-1, {U"     ", U"     ", U"     ", U"     "}, false},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    Start();
    const Screen before = ShowPattern();
    RegionBuffer buffer{};
    // Five columns are too few for the title's place. With no title the top edge is filled from
    // column 12 to min(10 + 5, 14 - 1) = 13; the second run, from column 16, has a negative length
    // and writes nothing. So the corner in column 14 survives.
    OpenWindow(buffer, 10, 5, 14, 8, 1, 7, c.style, "", false);
    Screen want = before;
    Draw(want, 10, 5, {c.rows[0], c.rows[1], c.rows[2], c.rows[3]});
    Paint(want, 10, 5, 14, 8, 'b');
    EXPECT_TRUE(ScreenIs(want, kLegend));
    if (c.interiorWindow) {
      ExpectWindow(11, 6, 13, 7);
    } else {
      ExpectWindow(10, 5, 14, 8);
    }
    EXPECT_EQ(con::CursorColumn(), 1);
    EXPECT_EQ(con::CursorRow(), 1);
    RestoreRegion(buffer);
    EXPECT_TRUE(ScreenIs(before, kLegend));
  }
}

TEST_F(RegionTest, NestedWindowsRestoreInReverseOrder) {
  Start();
  const Screen before = ShowPattern();
  RegionBuffer outer{}, inner{};
  OpenWindow(outer, 5, 11, 75, 13, 3, 0, 8, "Outer", true);
  const Screen withOuter = testing::Capture(kLegend);
  OpenWindow(inner, 20, 5, 40, 20, 1, 7, 2, "Inner", true);

  Screen want = withOuter;
  Draw(want, 20, 5,
       {U"╔═╡ Inner ╞═════════╗", U"║                   ║", U"║                   ║", U"║                   ║",
        U"║                   ║", U"║                   ║", U"║                   ║", U"║                   ║",
        U"║                   ║", U"║                   ║", U"║                   ║", U"║                   ║",
        U"║                   ║", U"║                   ║", U"║                   ║", U"╚═══════════════════╝"});
  Paint(want, 20, 5, 40, 20, 'b');
  Draw(want, 23, 5, {}, {"ttttttt"});
  // A shadow changes attributes only, so the characters under it stay in the picture. It starts
  // one row below the top edge and one column right of the left edge.
  Paint(want, 41, 6, 41, 21, 's');
  Paint(want, 21, 21, 41, 21, 's');
  EXPECT_TRUE(ScreenIs(want, kLegend));

  // The inner buffer holds the outer window's cells on rows 11 to 14. Restored after the outer
  // one, it would put pieces of that window back on the screen.
  RestoreRegion(inner);
  EXPECT_TRUE(ScreenIs(withOuter, kLegend));
  RestoreRegion(outer);
  EXPECT_TRUE(ScreenIs(before, kLegend));
}

TEST_F(RegionTest, SaveRegionLayout) {
  Start();
  ShowPattern();
  RegionBuffer buffer;
  // The fill shows how far the save writes: 3 by 2 cells take 12 bytes, so byte 12 must still be
  // AAh.
  buffer.fill(0xAA);
  SaveRegion(buffer, 3, 2, 5, 3);
  // Cells in row order, character then attribute, then X1, Y1, X2, Y2.
  const uint8_t cells[] = {'f', 0x17, 'g', 0x17, 'h', 0x17, 'i', 0x17, 'j', 0x17, 'k', 0x17};
  // Column 3 of row 2 shows letter (2 + 3 * 1) mod 26 = 5, an f; one row down it is 8, an i.
  for (size_t i = 0; i < sizeof cells; ++i) EXPECT_EQ(buffer[i], cells[i]) << "byte " << i;
  EXPECT_EQ(buffer[12], 0xAA);
  EXPECT_EQ(buffer[4000], 3);
  EXPECT_EQ(buffer[4001], 2);
  EXPECT_EQ(buffer[4002], 5);
  EXPECT_EQ(buffer[4003], 3);

  // An inverted rectangle keeps its corners but copies no cell.
  buffer.fill(0xAA);
  SaveRegion(buffer, 5, 2, 3, 3);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[4000], 5);
  EXPECT_EQ(buffer[4002], 3);
}

TEST_F(RegionTest, WholeScreenRestoresAnyNumberOfTimes) {
  Start();
  const Screen before = ShowPattern();
  RegionBuffer buffer{};
  // 80 by 25 cells take 4000 bytes, exactly the room before the corners.
  SaveRegion(buffer, 1, 1, 80, 25);
  for (int round = 0; round < 2; ++round) {
    // The small window, moved cursor and other colours show that a restore does not depend on
    // them; the second round shows that it does not use up the buffer.
    con::SetWindow(10, 10, 20, 20);
    con::SetTextAttribute(0x71);
    con::ClearWindow();
    con::MoveCursor(3, 4);
    RestoreRegion(buffer);
    EXPECT_TRUE(ScreenIs(before, kLegend));
    ExpectWindow(1, 1, 80, 25);
    EXPECT_EQ(con::CursorColumn(), 1);
    EXPECT_EQ(con::CursorRow(), 1);
    EXPECT_EQ(con::TextAttribute(), 0x0E);
  }
}

TEST_F(RegionTest, RectanglesOffTheScreenStayInsideTheVideoMemory) {
  Start();
  const Screen before = ShowPattern();
  // 81 x 26 cells: more than the buffer holds and partly outside the screen.
  RegionBuffer buffer{};
  // Row 0 gives negative offsets, even at column 80: (0 - 1) * 160 + 79 * 2 = -2. Such cells are
  // saved as zeros and skipped on restore but still take two bytes, which keeps both walks in
  // step.
  SaveRegion(buffer, 0, 0, 80, 25);
  con::SetTextAttribute(0x71);
  con::ClearWindow();
  RestoreRegion(buffer);
  // The buffer is full after 2000 cells: row 0 and rows 1-23 (81 cells
  // each, the cells outside the video memory skipped), then 56 cells of row
  // 24 (column 0 is the last cell of row 23). Rows 1-23 and columns 1-55 of
  // row 24 come back; nothing is written beyond what the buffer holds.
  Screen want = Blank('b');
  for (int row = 1; row <= 23; ++row) {
    want.text[row - 1] = before.text[row - 1];
    want.attrs[row - 1] = before.attrs[row - 1];
  }
  for (int column = 1; column <= 55; ++column) {
    want.text[23][column - 1] = before.text[23][column - 1];
    want.attrs[23][column - 1] = before.attrs[23][column - 1];
  }
  EXPECT_TRUE(ScreenIs(want, kLegend));
}

TEST_F(RegionTest, SetColorsUsesTheLowBytes) {
  struct ColorCase {
    int16_t fg, bg;
    uint8_t attribute;
  };
  // 20 is 16 + 4: the 4 is the colour and the 16 sets the blink bit. Background 9 counts as 1, so
  // 80h + 10h + 4 = 94h.
  const ColorCase cases[] = {
      {3, 0, 0x03},
      {14, 1, 0x1E},
      {20, 9, 0x94},           // blinking red; background 9 mod 8
      {0x0103, 0x0102, 0x23},  // only the low bytes count
  };
  for (const ColorCase& c : cases) {
    Start();
    SetColors(c.fg, c.bg);
    EXPECT_EQ(con::TextAttribute(), c.attribute) << c.fg << " on " << c.bg;
  }
}

TEST_F(RegionTest, DetectVideoSegmentFollowsTheMode) {
  Start(7);
  DetectVideoSegment();
  EXPECT_EQ(videoSegment, kMonoSegment);
  Start(3);
  // Start has already set the colour value, so the other one is put in first; only the detection
  // can then bring it back.
  videoSegment = kMonoSegment;
  DetectVideoSegment();
  EXPECT_EQ(videoSegment, kColorSegment);
}

}  // namespace
}  // namespace tui
