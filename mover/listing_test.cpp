/*
 * Runs the listing on temporary drives with a simulated console and compares the text it leaves,
 * the answer it took and the files on the host. Most cases fill in a Listing, whose Run creates
 * the files, resets the console and the run state, feeds the keys and hands back an Outcome.
 * Option D is driven through MainFlow instead, so that the move itself can be seen. The last tests
 * call the two directory passes, ShowNameAt and EntrySize directly. Console and listing state are
 * global, so a reset comes before the keys and the call, and the output is taken afterwards.
 */
#include "mover/listing.h"
#include "mover/test_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/mainflow.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {
namespace {

struct HostFile {
  std::string path;  // below the drive's host directory, "/" separated
  // The file is filled with this many bytes, so the sizes of the matching files must add up to the
  // total shown.
  size_t size = 0;
};

std::vector<std::string> Lines(const std::string& output) { return mover::testing::TrimmedLines(output); }

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Names at the listing's columns, the extension eight columns on, as a
// picture of one screen row.
std::string Row(const std::vector<std::string>& names) {
  // These must stay equal to kNameColumns in listing.cpp, which is local to that file and can't be
  // used here.
  static const int kColumns[] = {1, 16, 32, 48, 65};
  std::string row(80, ' ');
  for (size_t k = 0; k < names.size(); ++k) {
    const size_t dot = names[k].find('.');
    // Screen columns start at 1 and string positions at 0, so column 65 is position 64, and its
    // extension starts at position 72, well inside the 80 characters.
    const size_t at = static_cast<size_t>(kColumns[k] - 1);
    row.replace(at, names[k].substr(0, dot).size(), names[k].substr(0, dot));
    if (dot != std::string::npos) row.replace(at + 8, names[k].size() - dot, names[k].substr(dot));
  }
  // For a row of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

struct Outcome {
  // Becomes true only if ListAndConfirm returns; a RunEnd skips the assignment and leaves it
  // false.
  bool confirmed = false;
  std::string output;
  std::vector<std::string> lines;
  std::string destination;
};

// One listing on fresh drives C and D: the directories and files made on
// the host, the keys given, ListAndConfirm run until it returns or the
// run ends.
struct Listing {
  std::vector<std::string> dirs = {"C/SRC", "C/DST"};
  std::vector<HostFile> files;
  std::string source = "C:\\SRC\\*.*";
  std::string destination = "C:\\DST";
  std::string keys = "Y";
  bool terminal = false;

  Outcome Run(dostest::TempDrives& drives) const {
    for (const std::string& d : dirs) {
      // Splits "C/SRC" into the drive letter 'C' and the path "SRC", dropping the slash between
      // them.
      dostest::MakeHostDir(drives.HostPath(d[0], d.substr(2)));
    }
    for (const HostFile& f : files) {
      dostest::WriteHostFile(drives.HostPath(f.path[0], f.path.substr(2)), std::string(f.size, 'x'));
    }
    // An earlier case may have left text, a cursor position or counts behind, so console and run
    // state start afresh before the keys are given.
    con::testing::Reset(con::Mode::kLines, 3, terminal);
    ResetRunState();
    con::testing::SetInput(keys);
    Outcome outcome;
    // ListAndConfirm rewrites both texts in place, and Run is const, so it works on copies and the
    // Listing keeps what the case typed.
    std::string src = source;
    outcome.destination = destination;
    try {
      ListAndConfirm(src, outcome.destination);
      outcome.confirmed = true;
    } catch (const RunEnd&) {
    }
    // Taken after the try block, so a run that ended early still hands over what it printed.
    outcome.output = con::testing::TakeOutput();
    outcome.lines = Lines(outcome.output);
    return outcome;
  }
};

// The listing prints the code page 437 byte FEh; the captured output holds the same square as
// U+25A0.
const std::string kHeading = "\u25A0 Listing [C:\\SRC\\*.*].";
const std::string kQuestionDst = "Are you sure you want to move these files to [C:\\DST]? [Yes]";
const std::string kPrompt = "Press any key to continue.";

// The whole output is compared, blank lines included. Number puts a blank on both sides of its
// digits, which explains the gaps in "   1 file    12 bytes": two blanks and one before the 1,
// then one, "file", three and one before the 12.
TEST(ListAndConfirm, ShowsTheSortedColumnsTheTotalAndTheQuestion) {
  struct Case {
    const char* what;
    std::vector<HostFile> files;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"one file",
       {{"C/SRC/ONE.TXT", 12}},
       {"", kHeading, "", "ONE     .TXT", "   1 file    12 bytes", "", kQuestionDst + " Yes"}},
      {"six files: two rows, byte order, a name without extension",
       {{"C/SRC/README", 1},
        {"C/SRC/AB.TXT", 2},
        {"C/SRC/ZETA.C", 3},
        {"C/SRC/A.TXT", 4},
        {"C/SRC/B.DOC", 5},
        {"C/SRC/A-B.TXT", 6}},
       {"", kHeading, "", "A-B     .TXT   A       .TXT    AB      .TXT    B       .DOC     README", "ZETA    .C",
        "   6 files    21 bytes", "", kQuestionDst + " Yes"}},
      {"three files of 940 bytes",
       {{"C/SRC/C.TXT", 500}, {"C/SRC/A.TXT", 100}, {"C/SRC/B.TXT", 340}},
       {"", kHeading, "", "A       .TXT   B       .TXT    C       .TXT", "   3 files    940 bytes", "",
        kQuestionDst + " Yes"}},
      {"full-length names at every column, the extensions from 73 at most",
       {{"C/SRC/12345678.123", 0},
        {"C/SRC/ABCDEFGH.IJK", 0},
        {"C/SRC/X", 0},
        {"C/SRC/Y.Z", 0},
        {"C/SRC/QWERTYUI.OPA", 0}},
       {"", kHeading, "", "12345678.123   ABCDEFGH.IJK    QWERTYUI.OPA    X                Y       .Z",
        "   5 files    0 bytes", "", kQuestionDst + " Yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dostest::TempDrives drives;
    Listing listing;
    listing.files = c.files;
    const Outcome got = listing.Run(drives);
    EXPECT_TRUE(got.confirmed);
    EXPECT_EQ(got.lines, c.expected);
  }
}

TEST(ListAndConfirm, ListsOnlyPlainFilesThatMatchTheMask) {
  dostest::TempDrives drives;
  Listing listing;
  // A directory whose name fits the mask, to show that the listing passes over it.
  listing.dirs.push_back("C/SRC/SUB.TXT");
  listing.files = {{"C/SRC/A.TXT", 1}, {"C/SRC/B.DOC", 1}, {"C/SRC/.HIDDEN.TXT", 1}};
  listing.source = "C:\\SRC\\*.TXT";
  const Outcome got = listing.Run(drives);
  ASSERT_GE(got.lines.size(), 5u);
  EXPECT_EQ(got.lines[1], "\u25A0 Listing [C:\\SRC\\*.TXT].");
  EXPECT_EQ(got.lines[3], "A       .TXT");
  // The three files hold one byte each, so a total of 1 shows that the other two were left out of
  // the sum as well as out of the names.
  EXPECT_EQ(got.lines[4], "   1 file    1 bytes");
}

// The heading is printed before the first directory pass, so it stands above the message, while
// the totals and the question are never reached.
TEST(ListAndConfirm, NoMatchEndsTheRunAfterTheHeading) {
  dostest::TempDrives drives;
  Listing listing;
  listing.source = "C:\\SRC\\*.TXT";
  const Outcome got = listing.Run(drives);
  EXPECT_FALSE(got.confirmed);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"", "\u25A0 Listing [C:\\SRC\\*.TXT].", "",
                                                 "Files not found [C:\\SRC\\*.TXT]."}));
}

TEST(ListAndConfirm, TheQuestionShowsTheDestination) {
  struct Case {
    const char* typed;
    std::vector<std::string> dirs;
    std::vector<std::string> question;  // the last lines of the output
  };
  const std::string ask = "Are you sure you want to move these files to";
  // The form depends on the shown text, not the typed one: 30 characters still fit the one-line
  // form and 31 take two lines. A bare drive gains its backslash, and a text that ends in a dot is
  // shown as the current directory.
  const std::vector<Case> cases = {
      // 46 + 30 + 8 characters: the one-line form, whole off a terminal.
      {"C:\\DEST0001\\DEST0002\\DEST\\ABCD",
       {"C/DEST0001", "C/DEST0001/DEST0002", "C/DEST0001/DEST0002/DEST", "C/DEST0001/DEST0002/DEST/ABCD"},
       {ask + " [C:\\DEST0001\\DEST0002\\DEST\\ABCD]? [Yes] Yes"}},
      {"C:\\DEST0001\\DEST0002\\DEST\\ABCDE",
       {"C/DEST0001", "C/DEST0001/DEST0002", "C/DEST0001/DEST0002/DEST", "C/DEST0001/DEST0002/DEST/ABCDE"},
       {ask, "[C:\\DEST0001\\DEST0002\\DEST\\ABCDE]? [Yes] Yes"}},
      {"D:", {}, {ask + " [D:\\]? [Yes] Yes"}},
      {"D:\\", {}, {ask + " [D:\\]? [Yes] Yes"}},
      {".", {}, {ask + " [Current Directory]? [Yes] Yes"}},
      {"C:\\A\\..", {"C/A"}, {ask + " [Current Directory]? [Yes] Yes"}},
      {"C:\\DST\\.", {}, {ask + " [Current Directory]? [Yes] Yes"}},
      {"DST", {}, {ask + " [C:\\DST]? [Yes] Yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dostest::TempDrives drives;
    Listing listing;
    // Added to the default directories, so C:\SRC is still there for the source.
    listing.dirs.insert(listing.dirs.end(), c.dirs.begin(), c.dirs.end());
    listing.files = {{"C/SRC/A.TXT", 1}};
    listing.destination = c.typed;
    const Outcome got = listing.Run(drives);
    EXPECT_TRUE(got.confirmed);
    // The checks below read two lines above the question, so the test stops here if they don't
    // exist.
    ASSERT_GE(got.lines.size(), c.question.size() + 2);
    const std::vector<std::string> tail(got.lines.end() - static_cast<long>(c.question.size()), got.lines.end());
    EXPECT_EQ(tail, c.question);
    // Totals, one empty line, then the question.
    EXPECT_EQ(got.lines[got.lines.size() - c.question.size() - 1], "");
    EXPECT_EQ(got.lines[got.lines.size() - c.question.size() - 2], "   1 file    1 bytes");
  }
}

// The question loops until it gets an answer it knows. An extended key arrives as 0 and a scan
// code, and both must be taken together, or the scan code would be read as a letter.
TEST(ListAndConfirm, OnlyYesOrEnterConfirmsAndOnlyNoDeclines) {
  struct Case {
    const char* what;
    std::string keys;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {"Y", "Y", true},
      {"y", "y", true},
      {"Enter", "\r", true},
      {"N", "N", false},
      {"n", "n", false},
      {"other keys, then Y", "xq 1\tZ\x7fY", true},
      {"other keys, then n", "a\x1b[Aqn", false},
      // Shift+F6 sends 0 and 59h, a "Y"; it is one key and changes nothing.
      {"Shift+F6, then the end of input", "\x1b[17;2~", false},
      // Alt+F7 sends 0 and 6Eh, an "n".
      {"Alt+F7, then Y", "\x1b[18;3~Y", true},
      {"cursor keys and F1, then Enter", "\x1b[A\x1b[B\x1bOP\r", true},
      {"the end of input", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dostest::TempDrives drives;
    Listing listing;
    listing.files = {{"C/SRC/A.TXT", 1}};
    listing.keys = c.keys;
    const Outcome got = listing.Run(drives);
    EXPECT_EQ(got.confirmed, c.confirmed);
    ASSERT_FALSE(got.lines.empty());
    // The question stands unchanged whatever was ignored before the answer.
    EXPECT_EQ(got.lines.back(), kQuestionDst + (c.confirmed ? " Yes" : " No"));
  }
}

// Pads to three digits so that byte order equals number order: 7 gives F007.TXT. The number must
// stay below 1000, because 3 - digits.size() is unsigned and would wrap.
std::string NumberedName(int i) {
  std::string digits = std::to_string(i);
  return "F" + std::string(3 - digits.size(), '0') + digits + ".TXT";
}

// F000.TXT, F001.TXT, ... in the directory's order, which is the listing's.
std::vector<HostFile> NumberedFiles(int count) {
  std::vector<HostFile> files;
  files.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Two bytes apiece make the expected total twice the count: 105 files give 210 bytes.
    files.push_back({"C/SRC/" + NumberedName(i), 2});
  }
  return files;
}

// Five names fill a row and the last row takes the rest, so 111 files give 22 full rows and one
// with a single name.
std::vector<std::string> NumberedRows(int count) {
  std::vector<std::string> rows;
  for (int first = 0; first < count; first += 5) {
    std::vector<std::string> names;
    for (int i = first; i < count && i < first + 5; ++i) {
      names.push_back(NumberedName(i));
    }
    rows.push_back(Row(names));
  }
  return rows;
}

// The first pause comes at row 22 and sets pageRows to 0, and later ones come 23 rows apart, at
// rows 45 and 68. So 105 files (21 rows) never pause, 110 (22 rows) pause once even though no name
// follows, and 340 (68 rows) pause three times.
TEST(ListAndConfirm, PagesOfTwentyTwoRowsThenTwentyThree) {
  struct Case {
    int files;
    size_t prompts;
  };
  const std::vector<Case> cases = {{105, 0}, {110, 1}, {111, 1}, {225, 2}, {226, 2}, {340, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    // Off a terminal each prompt is out before its key is read, and the
    // next page goes on below it.
    std::vector<std::string> expected = {"", kHeading, ""};
    int rows = 0;
    for (const std::string& row : NumberedRows(c.files)) {
      expected.push_back(row);
      ++rows;
      // Works out the pauses from the row number alone, apart from the two counters that ShowNames
      // keeps: 45 - 22 is 23 and 68 - 22 is 46, both multiples of 23.
      if (rows == 22 || (rows > 22 && (rows - 22) % 23 == 0)) expected.push_back(kPrompt);
    }
    expected.push_back("   " + std::to_string(c.files) + " files    " + std::to_string(2 * c.files) + " bytes");
    expected.push_back("");
    expected.push_back(kQuestionDst + " Yes");

    // Each prompt takes one key.
    {
      dostest::TempDrives drives;
      Listing listing;
      listing.files = NumberedFiles(c.files);
      // An "N" that a prompt failed to take would decline the move, and a prompt that took two
      // keys would leave no "Y" for the question; either way confirmed would be false.
      listing.keys = std::string(c.prompts, 'N') + "Y";
      const Outcome got = listing.Run(drives);
      EXPECT_TRUE(got.confirmed);
      EXPECT_EQ(got.lines, expected);
    }
    // On a terminal the prompt is seen once per page.
    {
      dostest::TempDrives drives;
      Listing listing;
      listing.files = NumberedFiles(c.files);
      listing.keys = std::string(c.prompts, ' ') + "Y";
      listing.terminal = true;
      const Outcome got = listing.Run(drives);
      EXPECT_TRUE(got.confirmed);
      // The prompt is counted in the raw output here, and the lines aren't compared, since
      // PausePage goes back up to blank the prompt out.
      EXPECT_EQ(Count(got.output, "Press any key to continue."), c.prompts);
    }
  }
}

// With 110 files there is exactly one pause before the question, so the first key goes to the
// pause and the question sees what remains. A lone "Y" is therefore used up by the pause, and the
// end of the input declines.
TEST(ListAndConfirm, APageEndTakesOneWholeKey) {
  struct Case {
    const char* what;
    std::string keys;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      // Shift+F6: its "Y" scan code must not reach the question.
      {"Shift+F6", "\x1b[17;2~", false},
      {"Shift+F6, then Y", "\x1b[17;2~Y", true},
      {"Y, then the end of input", "Y", false},
      {"the end of input", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dostest::TempDrives drives;
    Listing listing;
    listing.files = NumberedFiles(110);
    listing.keys = c.keys;
    const Outcome got = listing.Run(drives);
    EXPECT_EQ(got.confirmed, c.confirmed);
    // Three heading lines, 22 rows, the prompt, then the totals, a blank line and the question
    // make 29. The last row is thus at index 24 and the prompt at 25.
    ASSERT_EQ(got.lines.size(), 3u + 22u + 1u + 3u);
    EXPECT_EQ(got.lines[24], NumberedRows(110).back());
    EXPECT_EQ(got.lines[25], kPrompt);
    EXPECT_EQ(got.lines.back(), kQuestionDst + (c.confirmed ? " Yes" : " No"));
  }
}

// Counting and sorting both draw the bar on the line where the first row will go, so that row must
// overwrite it fully. With one file the bar is started but never advanced, as there is no second
// entry to count and nothing to compare.
TEST(ListAndConfirm, NoWorkingBarIsLeftOnAnyPicture) {
  for (int files : {1, 2, 4, 30}) {
    SCOPED_TRACE(files);
    dostest::TempDrives drives;
    Listing listing;
    listing.files = NumberedFiles(files);
    const Outcome got = listing.Run(drives);
    EXPECT_EQ(Count(got.output, "Working"), 0u);
    EXPECT_EQ(got.lines[3], NumberedRows(files)[0]);
  }
}

// KEEP.DOC doesn't match the mask and must stay in the source either way; it would also raise the
// total from 4 to 5 bytes if it were counted.
TEST(OptionD, TheMoveFollowsYesAndNothingMovesOnNo) {
  struct Case {
    std::string keys;
    bool moved;
  };
  for (const Case& c : std::vector<Case>{{"Y", true}, {"\r", true}, {"N", false}, {"", false}}) {
    SCOPED_TRACE(c.keys);
    dostest::TempDrives drives;
    dostest::MakeHostDir(drives.HostPath('C', "SRC"));
    dostest::MakeHostDir(drives.HostPath('D', "DST"));
    dostest::WriteHostFile(drives.HostPath('C', "SRC/B.TXT"), "bbb");
    dostest::WriteHostFile(drives.HostPath('C', "SRC/A.TXT"), "a");
    dostest::WriteHostFile(drives.HostPath('C', "SRC/KEEP.DOC"), "k");
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput(c.keys);
    // A declined run must come back as 0 as well: there is no try block here, so a RunEnd that got
    // out of MainFlow would fail the test.
    EXPECT_EQ(MainFlow("/D C:\\SRC\\*.TXT D:\\DST"), 0);
    const std::vector<std::string> lines = Lines(con::testing::TakeOutput());
    const std::vector<std::string> listing = {
        "",
        "\u25A0 Listing [C:\\SRC\\*.TXT].",
        "",
        "A       .TXT   B       .TXT",
        "   2 files    4 bytes",
        "",
        std::string("Are you sure you want to move these files to [D:\\DST]? [Yes]") + (c.moved ? " Yes" : " No"),
    };
    ASSERT_GE(lines.size(), listing.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + listing.size()), listing);
    using Names = std::vector<std::string>;
    const Names moved = c.moved ? Names{"A.TXT", "B.TXT"} : Names{};
    const Names left = c.moved ? Names{"KEEP.DOC"} : Names{"A.TXT", "B.TXT", "KEEP.DOC"};
    EXPECT_EQ(dostest::ListHostDir(drives.HostPath('D', "DST")), moved);
    EXPECT_EQ(dostest::ListHostDir(drives.HostPath('C', "SRC")), left);
    if (c.moved) {
      EXPECT_EQ(dostest::ReadHostFile(drives.HostPath('D', "DST/B.TXT")), "bbb");
      EXPECT_EQ(lines.back(), "Finished!");
    } else {
      // After a "No" the question is the last line, with nothing printed below it.
      EXPECT_EQ(lines.size(), listing.size() + 1);
    }
  }
}

// The directory is changed between the two passes. A gained file must not push the names past the
// count of 2, so A.TXT and B.TXT are kept and D.TXT drops out; a lost file brings fileCount down
// to 1.
TEST(ListingPasses, TheNamesAreNoMoreThanTheCountAndTheSumStays) {
  struct Case {
    const char* what;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"unchanged", {}, {}, {"B.TXT", "D.TXT"}},
      {"gained a file", {"C/SRC/A.TXT"}, {}, {"A.TXT", "B.TXT"}},
      {"lost a file", {}, {"C:\\SRC\\B.TXT"}, {"D.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dostest::TempDrives drives;
    dostest::MakeHostDir(drives.HostPath('C', "SRC"));
    dostest::WriteHostFile(drives.HostPath('C', "SRC/B.TXT"), std::string(3, 'b'));
    dostest::WriteHostFile(drives.HostPath('C', "SRC/D.TXT"), std::string(4, 'd'));
    con::testing::Reset(con::Mode::kLines);
    CountMatchingFiles("C:\\SRC\\*.*");
    EXPECT_EQ(fileCount, 2);
    for (const std::string& f : c.added) {
      // A size of 100 bytes would stand out in the total if the second pass added it.
      dostest::WriteHostFile(drives.HostPath('C', f.substr(2)), std::string(100, 'a'));
    }
    for (const std::string& f : c.removed) {
      // Were the deletion to fail, the case would merely repeat the unchanged one, so the test
      // stops here.
      ASSERT_TRUE(dos::Delete(f).ok());
    }
    ReadMatchingNames("C:\\SRC\\*.*");
    EXPECT_EQ(fileNames, c.names);
    EXPECT_EQ(fileCount, static_cast<int>(c.names.size()));
    // The sum belongs to the first pass, 3 + 4 bytes, whatever names the second pass stored.
    EXPECT_EQ(totalSize, 7.0);
  }
}

// A name without a dot ends after its first part, while "A." still puts its lone dot eight columns
// on.
TEST(ShowNameAt, PutsTheExtensionEightColumnsOnAndEndsTheLine) {
  struct Case {
    std::string name;
    int column;
    std::string row;
  };
  const std::vector<Case> cases = {
      {"README", 1, "README"},
      {"README", 65, std::string(64, ' ') + "README"},
      {"A.TXT", 16, std::string(15, ' ') + "A       .TXT"},
      {"12345678.123", 65, std::string(64, ' ') + "12345678.123"},
      {"A.", 32, std::string(31, ' ') + "A       ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.column));
    con::testing::Reset(con::Mode::kLines);
    ShowNameAt(c.name, c.column);
    EXPECT_EQ(con::CursorColumn(), 1);
    // ShowNameAt has already moved to the next line, so the printed row is the one above the
    // cursor.
    std::string row = con::testing::RowText(con::CursorRow() - 1);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.row);
  }
}

// A word of -32768 must count as 32768: with a high word of 2 that gives 2 * 65536 + 32768 =
// 163840. A double holds 32-bit sizes exactly, so plain equality is enough.
TEST(EntrySize, BothWordsAreUnsigned) {
  struct Case {
    int16_t low;
    int16_t high;
    double size;
  };
  const std::vector<Case> cases = {
      {940, 0, 940.0},       {-1, 0, 65535.0},          {0, 1, 65536.0},
      {-32768, 2, 163840.0}, {0, -32768, 2147483648.0}, {-1, -1, 4294967295.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntrySize(c.low, c.high), c.size) << c.low << " " << c.high;
  }
}

}  // namespace
}  // namespace mover
