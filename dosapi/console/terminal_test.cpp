/*
 * Checks what a program leaves behind when it gives the full screen back. Each test resets the
 * console to a mode, writes, calls LeaveFullScreen, writes lines, and compares what TakeOutput
 * collected. Off a terminal the picture must never reach the output; on one the order of the
 * escape sequences and the text counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "dosapi/console.h"

namespace {

using con::testing::TakeOutput;

constexpr char kAltOn[] = "\x1b[?1049h";
constexpr char kAltOff[] = "\x1b[?1049l";

// What a full-screen program writes after it has given the screen back is
// the only thing that outlives it.
TEST(LeaveFullScreen, OffATerminalOnlyTheLinesAfterItGoOut) {
  con::testing::Reset(con::Mode::kFullScreen);
  con::MoveCursor(10, 5);
  con::WriteText("the picture");
  con::Delay(10);
  EXPECT_EQ(TakeOutput(), "");
  con::LeaveFullScreen();
  EXPECT_EQ(con::CursorColumn(), 1);
  EXPECT_EQ(con::CursorRow(), 1);
  con::PrintLine("Be sure to read it!");
  con::PrintLine();
  con::PrintLine("Change to C:\\CORV\\");
  EXPECT_EQ(TakeOutput(), "Be sure to read it!\n\nChange to C:\\CORV\\\n");
  // The row is filled to 80 columns, so only the 19 characters of the text are compared.
  EXPECT_EQ(con::testing::RowText(1).substr(0, 19), "Be sure to read it!");
  EXPECT_EQ(con::testing::RowText(5), std::string(80, ' ')) << "the picture is gone";
}

TEST(LeaveFullScreen, OnATerminalTheLinesComeAfterTheAlternateScreenIsLeft) {
  con::testing::Reset(con::Mode::kFullScreen, 3, true);
  con::WriteText("the picture");
  con::Delay(10);
  con::LeaveFullScreen();
  con::PrintLine("Bye");
  con::Stop();
  const std::string out = TakeOutput();
  // The last switch to the alternate screen is held against the first switch back, so a repeated
  // switch in either direction would break the order.
  const size_t on = out.rfind(kAltOn), off = out.find(kAltOff), bye = out.find("Bye\r\n");
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(bye, std::string::npos);
  EXPECT_LT(on, off);
  EXPECT_LT(off, bye);
  EXPECT_EQ(out.find(kAltOn, off), std::string::npos) << "the picture never comes back";
}

TEST(LeaveFullScreen, LinesAreLeftAsTheyAre) {
  con::testing::Reset(con::Mode::kLines);
  con::Print("open ");
  con::LeaveFullScreen();
  con::PrintLine("line");
  EXPECT_EQ(TakeOutput(), "open line\n");
}

}  // namespace
