#include "mover/workbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"

namespace mover {
namespace {

// The frame on the bar's line, which is the line above the cursor.
std::string ShownFrame() {
  std::string row = con::testing::RowText(con::CursorRow() - 1);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string Frame(int blocks) { return "Working " + std::string(static_cast<size_t>(blocks), '\xFE'); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WorkingBar, CountingShowsThreeThenSixNineNineSix) {
  con::testing::Reset(con::Mode::kLines);
  StartWorkingBar();
  EXPECT_EQ(ShownFrame(), Frame(3));
  spinStep = 1;
  const std::vector<int> expected = {6, 9, 9, 6, 6, 9, 9, 6, 6};
  for (int blocks : expected) {
    AdvanceCountingBar();
    EXPECT_EQ(ShownFrame(), Frame(blocks));
  }
}

TEST(WorkingBar, SortingShowsTenNinesNineSixesAndOneThree) {
  con::testing::Reset(con::Mode::kLines);
  StartWorkingBar();
  spinStep = 0;
  for (int round = 0; round < 2; ++round) {
    for (int step = 1; step <= 20; ++step) {
      SCOPED_TRACE(step);
      AdvanceSortingBar();
      EXPECT_EQ(ShownFrame(), Frame(step <= 10 ? 9 : step < 20 ? 6 : 3));
    }
  }
}

// On a terminal every frame drawn is sent; an unchanged frame must not be,
// or a sort of many names floods the terminal.
TEST(WorkingBar, OnATerminalOnlyChangedFramesAreSent) {
  con::testing::Reset(con::Mode::kLines, 3, /*terminal=*/true);
  StartWorkingBar();
  spinStep = 0;
  for (int step = 0; step < 40; ++step) AdvanceSortingBar();
  const std::string out = con::testing::TakeOutput();
  // The start, then 9, 6, 3, 9, 6, 3: six changes, each the blank frame
  // and the new one.
  EXPECT_EQ(Count(out, "Working"), 1u + 6u * 2u);
}

}  // namespace
}  // namespace mover
