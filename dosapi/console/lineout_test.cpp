#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"

namespace {

using con::testing::TakeOutput;

// The mover's way of rewriting a line: up one row, to a column, print.
void LineAbove(int column = 1) { con::MoveCursor(column, con::CursorRow() - 1); }

class LinesOffTerminal : public ::testing::Test {
 protected:
  void SetUp() override { con::testing::Reset(con::Mode::kLines); }
};

TEST_F(LinesOffTerminal, PrintedLinesLeaveTrimmed) {
  con::PrintLine("Move  ");
  con::PrintLine();
  con::Print("abc   ");
  con::PrintLine("def");
  EXPECT_EQ(TakeOutput(), "Move\n\nabc   def\n");
}

TEST_F(LinesOffTerminal, NothingWrittenGivesNothing) { EXPECT_EQ(TakeOutput(), ""); }

TEST_F(LinesOffTerminal, CursorRowLeavesOnlyWithText) {
  con::Print("Overwrite (Y/N)? ");
  EXPECT_EQ(TakeOutput(), "Overwrite (Y/N)?\n");
  con::testing::Reset(con::Mode::kLines);
  con::PrintLine("x");
  con::Print("   ");
  EXPECT_EQ(TakeOutput(), "x\n");
}

TEST_F(LinesOffTerminal, RewrittenLinesShowOnlyTheLastPicture) {
  // A busy bar drawn in place: the file gets the final frame only.
  con::PrintLine("Files:");
  con::PrintLine("[    ]");
  for (const char* frame : {"[*   ]", "[**  ]", "[*** ]", "[****]"}) {
    LineAbove();
    con::PrintLine(frame);
  }
  LineAbove(8);
  con::PrintLine("done");
  EXPECT_EQ(TakeOutput(), "Files:\n[****] done\n");
}

TEST_F(LinesOffTerminal, RowsLeaveOnceScrolledOffTheTop) {
  for (int i = 1; i <= 30; ++i) con::PrintLine("line " + std::to_string(i));
  // More lines than rows: the first ones left while scrolling, the rest at
  // the end, in one order.
  std::string early = TakeOutput();
  std::string want;
  for (int i = 1; i <= 30; ++i) want += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(early, want);
}

TEST_F(LinesOffTerminal, RowsStillOnTheScreenMayChange) {
  // Rows leave the model when they scroll off its top; Flush sends only those.
  for (int i = 1; i <= 26; ++i) con::PrintLine(std::to_string(i));
  // Rows 1 and 2 have scrolled off the top; the rest may still change.
  LineAbove();
  con::PrintLine("26!");
  std::string all = TakeOutput();
  std::string want;
  for (int i = 1; i <= 25; ++i) want += std::to_string(i) + "\n";
  EXPECT_EQ(all, want + "26!\n");
}

TEST_F(LinesOffTerminal, WrapAtColumn80AndUtf8) {
  std::string long_line(85, 'a');
  long_line[79] = 'Z';
  con::PrintLine(long_line);
  con::PrintLine("\xFA" "PreRelease" "\xFA" " \xC9\xCD\xBB");
  EXPECT_EQ(TakeOutput(), std::string(79, 'a') + "Z\naaaaa\n" +
                              "\xC2\xB7PreRelease\xC2\xB7 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");
}

TEST_F(LinesOffTerminal, LaterOutputAfterTakeOutputIsNotRepeated) {
  con::PrintLine("first");
  EXPECT_EQ(TakeOutput(), "first\n");
  con::PrintLine("second");
  EXPECT_EQ(TakeOutput(), "second\n");
}

class LinesOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override { con::testing::Reset(con::Mode::kLines, 3, true); }
};

TEST_F(LinesOnTerminal, WritesGoOutAtOnceWithRelativeMoves) {
  struct Case {
    const char* name;
    void (*act)();
    std::string sent;
  };
  std::vector<Case> cases = {
      {"text and line end", [] { con::PrintLine("Hi"); }, "Hi\r\n"},
      {"text left open", [] { con::Print("Q? "); }, "Q? "},
      {"line above, column 1",
       [] {
         con::PrintLine("a");
         LineAbove();
         con::Print("b");
       },
       "a\r\n\x1b[1Ab"},
      {"line above, column 16",
       [] {
         con::PrintLine("x");
         LineAbove(16);
         con::PrintLine("y");
       },
       "x\r\n\x1b[1A\x1b[16Gy\r\n"},
      {"column on the same row",
       [] {
         con::Print("abc");
         con::MoveCursor(2, con::CursorRow());
         con::Print("Z");
         con::MoveCursor(1, con::CursorRow());
       },
       "abc\x1b[2GZ\r"},
      {"backspace",
       [] { con::Print("ab\b"); },
       "ab\x1b[2G"},
      {"wrap at column 80 is a line end",
       [] { con::Print(std::string(81, 'w')); },
       std::string(80, 'w') + "\r\nw"},
      {"line feed alone keeps the column", [] { con::Print("ab\ncd"); }, "ab\r\n\x1b[3Gcd"},
      {"bell", [] { con::Print("\a"); }, "\a"},
      {"hide and show the cursor",
       [] {
         con::SetCursorType(0x2000);
         con::SetCursorType(0x2000);
         con::SetCursorType(0x0607);
       },
       "\x1b[?25l\x1b[?25h"},
      {"glyphs as UTF-8", [] { con::Print("\x10\xB0"); }, "\xE2\x96\xBA\xE2\x96\x91"},
  };
  for (const Case& c : cases) {
    con::testing::Reset(con::Mode::kLines, 3, true);
    c.act();
    EXPECT_EQ(TakeOutput(), c.sent) << c.name;
  }
}

TEST_F(LinesOnTerminal, EndSendsNoRowsAgain) {
  con::PrintLine("once");
  con::Print("open");
  EXPECT_EQ(TakeOutput(), "once\r\nopen");
  con::Stop();
  EXPECT_EQ(TakeOutput(), "");
}

}  // namespace
