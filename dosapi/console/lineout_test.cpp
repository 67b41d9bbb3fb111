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

TEST_F(LinesOffTerminal, LongLinesLeaveWholeAndUtf8) {
  struct Case {
    const char* name;
    void (*act)();
    std::string sent;
  };
  const std::string a85(85, 'a');
  const std::vector<Case> cases = {
      {"85 columns", [] { con::PrintLine(std::string(85, 'a')); }, std::string(85, 'a') + "\n"},
      // The wrap after column 80 is no empty line of its own.
      {"exactly 80 columns", [] { con::PrintLine(std::string(80, 'b')); }, std::string(80, 'b') + "\n"},
      {"blanks at the wrap are kept inside, trimmed at the end",
       [] { con::PrintLine(std::string(78, 'c') + "    d" + std::string(90, ' ')); }, std::string(78, 'c') + "    d\n"},
      // Longer than the screen: it leaves by the top while it is written.
      {"3000 columns, blanks across the top",
       [] { con::PrintLine(std::string(1500, 'e') + std::string(1000, ' ') + std::string(500, 'f')); },
       std::string(1500, 'e') + std::string(1000, ' ') + std::string(500, 'f') + "\n"},
      {"glyphs as UTF-8",
       [] {
         con::PrintLine(
             "\xFA"
             "PreRelease"
             "\xFA"
             " \xC9\xCD\xBB");
       },
       "\xC2\xB7PreRelease\xC2\xB7 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"},
  };
  for (const Case& c : cases) {
    con::testing::Reset(con::Mode::kLines);
    con::PrintLine("before");
    c.act();
    con::PrintLine("after");
    EXPECT_EQ(TakeOutput(), "before\n" + c.sent + "after\n") << c.name;
  }
}

TEST_F(LinesOffTerminal, CursorMovesRewriteALongLineInPlace) {
  // Up into the wrapped part: the line is still one line, as rewritten.
  con::Print(std::string(100, 'x'));
  con::MoveCursor(5, con::CursorRow());
  con::Print("MID");
  con::MoveCursor(79, con::CursorRow() - 1);
  con::Print("<>");  // column 80 written: the cursor wraps below again
  con::MoveCursor(21, con::CursorRow());
  con::PrintLine(" end");
  EXPECT_EQ(TakeOutput(), std::string(78, 'x') + "<>" + "xxxxMID" + std::string(13, 'x') + " end\n");
}

TEST_F(LinesOffTerminal, LaterOutputAfterTakeOutputIsNotRepeated) {
  con::PrintLine("first");
  EXPECT_EQ(TakeOutput(), "first\n");
  con::PrintLine("second");
  EXPECT_EQ(TakeOutput(), "second\n");
}

// What a reader of the output has seen when the program waits for a key,
// and that what it saw is never contradicted or repeated later.
class LinesBeforeKeys : public ::testing::Test {
 protected:
  void SetUp() override { con::testing::Reset(con::Mode::kLines); }
  // Reads a key and gives what had gone out by then.
  std::string SeenAtKeyRead() {
    con::ReadKey();
    return con::testing::TakeSent();
  }
  // Backspace as the mover's new-name entry does it.
  static void Erase() {
    con::MoveCursor(con::CursorColumn() - 1, con::CursorRow());
    con::Print(" ");
    con::MoveCursor(con::CursorColumn() - 1, con::CursorRow());
  }
};

TEST_F(LinesBeforeKeys, LinesAndTheOpenLineAreOutBeforeAKeyRead) {
  con::testing::SetInput("yy");
  con::PrintLine("Move v6.3");
  con::Print("Create? [Yes] ");
  EXPECT_EQ(con::testing::TakeSent(), "");  // gathered: no key read yet
  EXPECT_EQ(SeenAtKeyRead(), "Move v6.3\nCreate? [Yes]");
  // The answer follows what left, its blank included.
  con::PrintLine("Yes");
  con::Print("Again? ");
  EXPECT_EQ(SeenAtKeyRead(), " Yes\nAgain?");
  con::PrintLine("No");
  EXPECT_EQ(TakeOutput(), " No\n");
}

TEST_F(LinesBeforeKeys, AnOpenLongLineLeavesInPartsThatJoin) {
  con::testing::SetInput("y");
  const std::string question =
      "Are you sure you want to move these files to [C:\\DEST0001\\DEST0002\\DEST\\ABCD]? [Yes]";
  con::Print(question);
  EXPECT_EQ(SeenAtKeyRead(), question);
  con::PrintLine(" Yes");
  EXPECT_EQ(TakeOutput(), " Yes\n");
}

TEST_F(LinesBeforeKeys, EchoStaysBackUntilItsLineEnds) {
  // Typed "ab", Backspace, "c", Enter: what left is never erased.
  con::testing::SetInput("abxc\r");
  con::Print("Enter New Name: ");
  EXPECT_EQ(SeenAtKeyRead(), "Enter New Name:");
  con::Echo("A");
  EXPECT_EQ(SeenAtKeyRead(), "");
  con::Echo("B");
  EXPECT_EQ(SeenAtKeyRead(), "");
  Erase();
  con::Echo("C");
  EXPECT_EQ(SeenAtKeyRead(), "");
  con::PrintLine();
  con::Print("Moving A.TXT as AC... ");
  EXPECT_EQ(TakeOutput(), " AC\nMoving A.TXT as AC...\n");
}

TEST_F(LinesBeforeKeys, TheProgramsTextOverErasedEchoLeaves) {
  // Everything typed erased, then a question of the program's own there.
  con::testing::SetInput("axr");
  con::Print("Enter New Name: ");
  EXPECT_EQ(SeenAtKeyRead(), "Enter New Name:");
  con::Echo("A");
  SeenAtKeyRead();
  Erase();
  con::Print("[R]ename,[S]kip File, or [Q]uit : ");
  EXPECT_EQ(SeenAtKeyRead(), " [R]ename,[S]kip File, or [Q]uit :");
  con::PrintLine("Rename");
  EXPECT_EQ(TakeOutput(), " Rename\n");
}

TEST_F(LinesBeforeKeys, ALineChangedAfterItLeftLeavesAgainAsANewLine) {
  struct Case {
    const char* name;
    const char* rewrite;
    std::string later;
  };
  const std::vector<Case> cases = {
      // A page prompt, seen, then overwritten by the next row of names.
      {"other text", "NAMES                      ", "NAMES\n"},
      {"blanks and then text", nullptr, "TOTALS\n"},
      // The same text again changes nothing that was seen.
      {"the same text", "Press any key to continue.", ""},
  };
  for (const Case& c : cases) {
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput("k");
    con::PrintLine("Press any key to continue.");
    EXPECT_EQ(SeenAtKeyRead(), "Press any key to continue.\n") << c.name;
    LineAbove();
    if (c.rewrite) {
      con::PrintLine(c.rewrite);
    } else {
      con::PrintLine(std::string(28, ' '));
      LineAbove();
      con::PrintLine("TOTALS");
    }
    EXPECT_EQ(TakeOutput(), c.later) << c.name;
  }
}

TEST_F(LinesBeforeKeys, ATextOverWhatLeftOfTheOpenLineEndsItFirst) {
  // Nothing that left is taken back: the old part stays a line of its own.
  con::testing::SetInput("k");
  con::Print("Counting 10");
  EXPECT_EQ(SeenAtKeyRead(), "Counting 10");
  con::MoveCursor(10, con::CursorRow());
  con::PrintLine("20");
  EXPECT_EQ(TakeOutput(), "\nCounting 20\n");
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
      {"backspace", [] { con::Print("ab\b"); }, "ab\x1b[2G"},
      {"wrap at column 80 is a line end", [] { con::Print(std::string(81, 'w')); }, std::string(80, 'w') + "\r\nw"},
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
