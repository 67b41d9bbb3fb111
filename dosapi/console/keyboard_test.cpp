#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"

namespace {

std::vector<int> ReadAll(int max = 64) {
  std::vector<int> keys;
  while (max-- > 0) {
    int k = con::ReadKey();
    keys.push_back(k);
    if (k == con::kEndOfInput) break;
  }
  return keys;
}

TEST(Keyboard, ExtendedKeysGiveZeroThenTheScanCode) {
  con::testing::Reset(con::Mode::kFullScreen);
  con::testing::SetInput("a\x1b[A\r\n\x1b[1;5D\x1b");
  EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 0, 0x48, 0x0D, 0x0D, 0, 0x73, 0x1B, con::kEndOfInput}));
  // The end stays the end.
  EXPECT_EQ(con::ReadKey(), con::kEndOfInput);
}

TEST(Keyboard, KeyPressedCountsAPendingScanCodeAndTheEnd) {
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput("\x1b[6~");
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_EQ(con::ReadKey(), 0);
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_EQ(con::ReadKey(), 0x51);
  // Nothing left but the end of the input, which a poll must not hide, or
  // a program polling for an answer would wait for ever.
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_EQ(con::ReadKey(), con::kEndOfInput);
}

TEST(Keyboard, KeyPressedDoesNotTakeTheKey) {
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput("yn");
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_EQ(con::ReadKey(), 'y');
  EXPECT_EQ(con::ReadKey(), 'n');
}

TEST(Keyboard, EndOfInputKeyCanBeSet) {
  con::testing::Reset(con::Mode::kFullScreen);
  con::SetEndOfInputKey(0x1B);
  con::testing::SetInput("x");
  EXPECT_EQ(con::ReadKey(), 'x');
  EXPECT_EQ(con::ReadKey(), 0x1B);
  EXPECT_EQ(con::ReadKey(), 0x1B);
  // A reset brings the default back.
  con::testing::Reset(con::Mode::kFullScreen);
  EXPECT_EQ(con::ReadKey(), con::kEndOfInput);
}

TEST(Keyboard, NewInputAfterTheEnd) {
  con::testing::Reset(con::Mode::kLines);
  EXPECT_EQ(con::ReadKey(), con::kEndOfInput);
  con::testing::SetInput("q");
  EXPECT_EQ(con::ReadKey(), 'q');
}

TEST(Keyboard, DelayRunsTheVirtualClock) {
  con::testing::Reset(con::Mode::kFullScreen);
  EXPECT_EQ(con::testing::Now(), 0u);
  con::Delay(250);
  con::Delay(0);
  con::Delay(1000);
  EXPECT_EQ(con::testing::Now(), 1250u);
}

int breaks = 0;
void CountBreak() { ++breaks; }

TEST(CtrlBreak, FullScreenActsAtTheKeyReadThatMeetsIt) {
  con::testing::Reset(con::Mode::kFullScreen);
  con::SetBreakHandler(CountBreak);
  breaks = 0;
  con::MoveCursor(5, 3);
  con::WriteText("picture");
  con::testing::SetInput(
      "ab\x03"
      "cd");
  EXPECT_EQ(con::ReadKey(), 'a');
  EXPECT_EQ(con::ReadKey(), 'b');
  EXPECT_EQ(breaks, 0);
  // The screen is given back, ^C and a line end are written after it, the
  // handler runs; it returned, so the read goes on with the keys typed later.
  EXPECT_EQ(con::ReadKey(), 'c');
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(con::testing::TakeOutput(), "^C\n");
  EXPECT_EQ(con::testing::RowText(1).substr(0, 3), "^C ");
  EXPECT_EQ(con::testing::RowText(3), std::string(80, ' ')) << "the picture is gone";
  EXPECT_EQ(con::ReadKey(), 'd');
  EXPECT_EQ(breaks, 1);
}

TEST(CtrlBreak, PollSeesIt) {
  con::testing::Reset(con::Mode::kFullScreen);
  con::SetBreakHandler(CountBreak);
  breaks = 0;
  con::testing::SetInput("\x1b[A\x03");
  EXPECT_EQ(con::ReadKey(), 0);
  EXPECT_TRUE(con::KeyPressed());
  EXPECT_EQ(breaks, 0);
  EXPECT_EQ(con::ReadKey(), 0x48);
  EXPECT_TRUE(con::KeyPressed());  // the end of the input
  EXPECT_EQ(breaks, 1);
  con::WriteText("x");
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(con::testing::TakeOutput(), "^C\nx\n");
}

TEST(CtrlBreak, LinesTakeCtrlCAsAKey) {
  con::testing::Reset(con::Mode::kLines);
  con::SetBreakHandler(CountBreak);
  breaks = 0;
  con::testing::SetInput("\x03");
  EXPECT_EQ(con::ReadKey(), 3);
  EXPECT_EQ(breaks, 0);
}

}  // namespace
