/*
 * Checks that counting and splitting agree on what a word is, and that splitting stays inside the
 * table the caller sized from the count.
 */
#include "mover/mylib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WordsCase {
  std::string text;
  std::vector<std::string> words;
};

TEST(MylibTest, CountsAndSplitsAtRunsOfBlanksOnly) {
  const std::vector<WordsCase> cases = {
      {"", {}},
      {"     ", {}},
      {"A", {"A"}},
      {"  A  ", {"A"}},
      {"A.TXT   D:\\OUT", {"A.TXT", "D:\\OUT"}},
      {"/D *.TXT D:\\OUT", {"/D", "*.TXT", "D:\\OUT"}},
      {"A\tB C", {"A\tB", "C"}},  // a tab is part of its word
      {"\tA", {"\tA"}},           // also at the start
      {" 1 2 3 4 5 6 7 ", {"1", "2", "3", "4", "5", "6", "7"}},
  };
  for (const WordsCase& c : cases) {
    // Starts at a value no text can give, so a count of 0 shows that CountWords set it.
    int count = -1;
    mylib::CountWords(c.text, count);
    ASSERT_EQ(count, static_cast<int>(c.words.size())) << '"' << c.text << '"';
    std::vector<std::string> words(static_cast<size_t>(count));
    mylib::SplitWords(words, c.text, count);
    EXPECT_EQ(words, c.words) << '"' << c.text << '"';
  }
}

// Three words meet two slots: "C" is dropped and the table keeps its size.
TEST(MylibTest, SplitWordsKeepsWithinTheTableItWasGiven) {
  std::vector<std::string> words(2, "unchanged");
  mylib::SplitWords(words, "A B C", 2);
  EXPECT_EQ(words, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
