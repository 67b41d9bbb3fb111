/*
 * Checks the choice of an option and then the text printed for it. The second test replaces the
 * real console by its testing form and reads the output back.
 */
#include "installer/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"

namespace installer {
namespace {

TEST(Options, HelpAndVersionAreFoundAmongIgnoredArguments) {
  struct Case {
    std::vector<std::string> args;
    Option found;
  } cases[] = {
      {{}, Option::kNone},
      {{"C:\\CORV", "-h", "/?", "help"}, Option::kNone},
      {{"--help"}, Option::kHelp},
      {{"x", "--version", "--help"}, Option::kVersion},
      {{"--HELP", "--versions"}, Option::kNone},
  };
  // The arguments are joined just for the failure message, as the cases carry no name.
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(FindOption(c.args), c.found) << joined;
  }
}

// Each line fits a terminal of 80 columns without wrapping.
TEST(Options, AnswersAreLinesOfAtMost79Columns) {
  con::testing::Reset(con::Mode::kLines);
  AnswerOption(Option::kVersion);
  // Taking the output also empties it, so each later check sees the text of its own answer alone.
  EXPECT_EQ(con::testing::TakeOutput(), "install (Corvaline) 0.99\n");
  AnswerOption(Option::kHelp);
  const std::string usage = con::testing::TakeOutput();
  EXPECT_EQ(usage.rfind("usage: install [--help | --version]\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("DOS_DRIVES"), std::string::npos);
  EXPECT_NE(usage.find("Esc cancels"), std::string::npos);
  size_t start = 0;
  // Walks the text from newline to newline, the newline itself not counted: the first line ends at
  // position 35, so its length is 35 and the next starts at 36.
  for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
  }
  AnswerOption(Option::kNone);
  EXPECT_EQ(con::testing::TakeOutput(), "");
}

}  // namespace
}  // namespace installer
