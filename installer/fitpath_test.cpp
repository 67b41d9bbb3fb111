/*
 * Tests the fitting of paths into dialog texts, first FitPath alone on a table of widths, then
 * WithFittedPath with texts such as the dialogs show. Expected strings are written out in full, so
 * a change in which names survive fails here even when the length still fits.
 */
#include "installer/fitpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace installer {
namespace {

struct FitCase {
  const char* path;
  size_t width;
  const char* shown;
};

TEST(FitPath, ShortenedInTheMiddleKeepingDriveAndLastNames) {
  const std::vector<FitCase> cases = {
      {"C:\\CORV\\", 44, "C:\\CORV\\"},
      {"C:\\AAAA\\BBBB\\CCCC\\", 18, "C:\\AAAA\\BBBB\\CCCC\\"},  // fits exactly
      {"C:\\AAAA\\BBBB\\CCCC\\", 17, "C:\\...\\BBBB\\CCCC\\"},
      {"C:\\AAAA\\BBBB\\CCCC\\", 12, "C:\\...\\CCCC\\"},
      {"C:\\AAAA\\BBBB\\CCCC.TXT", 16, "C:\\...\\CCCC.TXT"},
      // Not even the last name fits: its last characters.
      {"C:\\AAAA\\BBBB\\CCCCCCCC\\", 11, "C:\\...CCCC\\"},
      {"\\AAAA\\BBBB\\CCCC", 10, "\\...\\CCCC"},
      {"D:AAAA\\BBBB\\CCCC", 10, "D:...\\CCCC"},
      {"AAAA\\BBBB\\CCCC", 9, "...\\CCCC"},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.path + std::string(" in ") + std::to_string(c.width));
    const std::string shown = FitPath(c.path, c.width);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), c.width);
  }
}

TEST(FitPath, TextsOfTheDialogsFitTheirBoxes) {
  const std::string dir = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\HELP\\";
  const std::string question = WithFittedPath("", dir, " already exists. Continue? ", kQuestionWidth);
  EXPECT_EQ(question, "C:\\...\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\HELP\\ already exists. Continue? ");
  EXPECT_LE(question.size(), kQuestionWidth);
  // A question that fits is left whole: 44 characters of path and the 27 after it.
  const std::string fits = "C:\\" + std::string(40, 'A') + "\\";
  EXPECT_EQ(WithFittedPath("", fits, " already exists. Continue? ", kQuestionWidth),
            fits + " already exists. Continue? ");
  const std::string eight = "ABCDEFGH\\";
  const std::string source = "D:\\" + eight + eight + eight + eight + eight + eight + "READ.ME";
  // The fixed texts take 6 + 9 characters, leaving 58 for the path and 52 for its tail. Five names
  // before READ.ME would need 53, one too many, so four stay.
  EXPECT_EQ(WithFittedPath("File: ", source, " - Error!", kNoticeWidth),
            "File: D:\\...\\" + eight + eight + eight + eight + "READ.ME - Error!");
  // A last name longer than the room: its last characters.
  EXPECT_EQ(WithFittedPath("File: ", "D:\\" + std::string(70, 'S'), " - Error!", kNoticeWidth),
            "File: D:\\..." + std::string(52, 'S') + " - Error!");
}

}  // namespace
}  // namespace installer
