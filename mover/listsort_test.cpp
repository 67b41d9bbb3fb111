#include "mover/listsort.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "mover/workbar.h"

namespace mover {
namespace {

TEST(NameOrder, ComparesUnsignedCodesThenLength) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"A-B.TXT", "A.TXT"},                         // '-' 45 before '.' 46
      {"A.TXT", "AB.TXT"},                          // '.' before letters
      {"A.TXT", "A1.TXT"},                          // '.' before digits
      {"A", "A.TXT"},                               // the shorter first when the common part is equal
      {"AB", "ABC"},        {"Z.TXT", "\x80.TXT"},  // codes above 127 after every ASCII code
      {"~", "\x81"},        {"", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " < " + c.after);
    EXPECT_TRUE(NameBefore(c.before, c.after));
    EXPECT_FALSE(NameBefore(c.after, c.before));
  }
  EXPECT_FALSE(NameBefore("SAME.TXT", "SAME.TXT"));
}

// The order a bubble sort that exchanges only greater neighbours gives,
// written out plainly as the oracle for the fast sort.
std::vector<std::string> BubbleSorted(std::vector<std::string> names) {
  for (size_t limit = names.size(); limit > 1;) {
    size_t lastSwap = 0;
    for (size_t j = 0; j + 1 < limit; ++j) {
      if (NameBefore(names[j + 1], names[j])) {
        std::swap(names[j], names[j + 1]);
        lastSwap = j + 1;
      }
    }
    limit = lastSwap;
  }
  return names;
}

TEST(SortFileNames, GivesTheBubbleSortOrderOnRandomNames) {
  con::testing::Reset(con::Mode::kLines);
  std::mt19937 random(42);
  const std::string alphabet = "AB-.1\x80~";
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> names(random() % 60);
    for (std::string& name : names) {
      const size_t length = 1 + random() % 5;
      for (size_t k = 0; k < length; ++k) name += alphabet[random() % alphabet.size()];
    }
    std::vector<std::string> sorted = names;
    SortFileNames(sorted);
    EXPECT_EQ(sorted, BubbleSorted(names));
  }
}

// The bar advances once per comparison and its step starts again after 20:
// names already in order take one pass, as many comparisons as the bubble
// sort makes, and so show its frames.
TEST(SortFileNames, NamesInOrderTakeOnePass) {
  con::testing::Reset(con::Mode::kLines);
  for (size_t count : {200, 331}) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back("N" + std::to_string(10000 + i));
    const std::vector<std::string> expected = names;
    SortFileNames(names);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(spinStep, static_cast<int>((count - 1) % 20)) << count;
  }
}

TEST(SortFileNames, DashBeforeDotBeforeLetters) {
  con::testing::Reset(con::Mode::kLines);
  std::vector<std::string> names = {"AB.TXT", "A.TXT", "A-B.TXT"};
  SortFileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A-B.TXT", "A.TXT", "AB.TXT"}));
}

}  // namespace
}  // namespace mover
