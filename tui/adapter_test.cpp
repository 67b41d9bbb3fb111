/*
 * Checks the cursor type words, flags and cursor positions that the adapter functions leave in the
 * test console. Each test calls Start first, which resets the console to a video mode and runs
 * DetectAdapter on it.
 */
#include "tui/adapter.h"

#include <gtest/gtest.h>

#include "dosapi/console.h"
#include "tui/picture_testing.h"

namespace tui {
namespace {

constexpr uint16_t kHidden = 0x2000;

class AdapterTest : public ::testing::Test {
 protected:
  void Start(int videoMode) {
    con::testing::Reset(con::Mode::kFullScreen, videoMode);
    // The flags are globals that outlive a test, so each start sets them again.
    isColorAdapter = true;
    cursorVisible = true;
    mousePresent = true;  // so that DetectMouse must clear it
    DetectAdapter();
  }
};

struct ShapeCase {
  int videoMode;
  bool color;
  uint16_t insert;
  uint16_t overwrite;
};

TEST_F(AdapterTest, ShapesFollowTheAdapter) {
  const ShapeCase cases[] = {
      {3, true, 0x0407, 0x0607},
      {7, false, 0x080D, 0x0C0D},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE("video mode " + std::to_string(c.videoMode));
    Start(c.videoMode);
    EXPECT_EQ(isColorAdapter, c.color);
    InsertCursor();
    EXPECT_EQ(con::CursorType(), c.insert);
    OverwriteCursor();
    EXPECT_EQ(con::CursorType(), c.overwrite);
    // Leaves a shape that differs from the underline on both adapters; after OverwriteCursor the
    // colour case would already be at 0x0607.
    InsertCursor();
    ShowCursor(false);
    EXPECT_EQ(con::CursorType(), kHidden);
    EXPECT_FALSE(cursorVisible);
    // Shown again it is the underline on either adapter, not the last shape.
    ShowCursor(true);
    EXPECT_EQ(con::CursorType(), 0x0607);
    EXPECT_TRUE(cursorVisible);
  }
}

TEST_F(AdapterTest, SetCursorShapeTakesScanLinesAndHidesOnZero) {
  Start(3);
  SetCursorShape(3, 5);
  EXPECT_EQ(con::CursorType(), 0x0305);
  // A zero first line alone does not hide the cursor; both must be zero.
  SetCursorShape(0, 7);
  EXPECT_EQ(con::CursorType(), 0x0007);
  SetCursorShape(0, 0);
  EXPECT_EQ(con::CursorType(), kHidden);
  // Only ShowCursor keeps the visibility flag.
  EXPECT_TRUE(cursorVisible);
}

TEST_F(AdapterTest, NoMouseOnThisPlatform) {
  Start(3);
  DetectMouse();
  EXPECT_FALSE(mousePresent);
}

TEST_F(AdapterTest, CursorMovesWithinTheConsoleWindow) {
  Start(3);
  MoveCursor(10, 4);
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 4);
  MoveCursor(81, 1);  // off the right edge of the full screen
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 4);
  MoveCursor(1, 26);
  EXPECT_EQ(CursorRow(), 4);

  // The window is 10 columns by 3 rows, and positions now count from its corner: (3, 2) is screen
  // column 21 + 3 - 1 = 23, row 6 + 2 - 1 = 7.
  con::SetWindow(21, 6, 30, 8);
  MoveCursor(3, 2);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  con::WriteChar('X');
  EXPECT_EQ(testing::CharAt(23, 7), 'X');
  MoveCursor(11, 1);  // one past the window's right edge
  // The move was refused, so the cursor is still where writing the X left it, one past column 3.
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 2);
}

}  // namespace
}  // namespace tui
