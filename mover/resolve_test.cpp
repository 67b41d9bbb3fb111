/*
 * Checks how typed text becomes a full path with a drive, and which lines are printed when the run
 * ends with RunEnd instead. The fixture gives each test fresh temporary drives C: and D:, and most
 * tests walk a table of cases. Folding ".." moves a drive's current directory for a moment, so the
 * path tables also check after each case that the current drive and both directories are as
 * before.
 */
#include "mover/resolve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/runend.h"
#include "mover/runstate.h"
#include "mover/test_output.h"

namespace {

// Printed for error 76 whether the path climbs above the root, names a directory that does not
// exist, or is to be created under a missing parent.
const std::vector<std::string> kAborted = {"Cannot Move to Parent Directory [Current Directory is Root].", "Aborted!"};

std::vector<std::string> OutputLines() { return mover::testing::SplitLines(con::testing::TakeOutput()); }

// Drives count from 1 here (3 is C:) but from 0 in SelectDrive and CurrentDrive (2 is C:). The
// result has neither drive nor leading backslash, so a root gives an empty string.
std::string DirOf(int drive) {
  std::string dir;
  EXPECT_TRUE(dos::GetCurrentDir(drive, dir).ok());
  return dir;
}

bool DirectoryThere(const std::string& path) {
  uint16_t attributes = 0;
  return dos::GetAttributes(path, attributes).ok() && (attributes & dos::kAttrDirectory) != 0;
}

// Drives C: and D:, C: current at \WORK (with \WORK\A, \WORK\OUT, \A, \B and
// \OTHER), D: at \DOCS.
class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::testing::Reset(con::Mode::kLines);
    for (const char* dir : {"C:\\WORK", "C:\\WORK\\A", "C:\\WORK\\OUT", "C:\\A", "C:\\B", "C:\\OTHER", "D:\\DOCS"}) {
      ASSERT_TRUE(dos::MakeDir(dir).ok()) << dir;
    }
    ASSERT_TRUE(dos::ChangeDir("C:\\WORK").ok());
    ASSERT_TRUE(dos::ChangeDir("D:\\DOCS").ok());
    dos::SelectDrive(2);
    // Comes after the drive is selected, because it records the current drive in startDrive.
    mover::ResetRunState();
  }

  // The current drive and both drives' directories, which resolution leaves as it found them.
  void ExpectUntouched(const std::string& what) {
    EXPECT_EQ(dos::CurrentDrive(), 2) << what;
    EXPECT_EQ(DirOf(3), "WORK") << what;
    EXPECT_EQ(DirOf(4), "DOCS") << what;
  }

  // Built with the fixture object, before SetUp runs, so the drives exist when SetUp makes its
  // directories.
  dostest::TempDrives drives_{"C;D"};
};

struct PathCase {
  std::string typed;
  std::string resolved;
};

// For "..\*.TXT" the text grows to "C:\WORK\..\*.TXT"; the part before the last backslash is
// folded to the root, an empty directory, and the mask is put back to give "C:\*.TXT". The mask is
// split off first because DOS can change only to a directory.
TEST_F(ResolveTest, SourceBecomesAFullPathWithParentsFolded) {
  const std::vector<PathCase> cases = {
      {"*.TXT", "C:\\WORK\\*.TXT"},
      {"D:*.TXT", "D:\\DOCS\\*.TXT"},
      {"\\*.BAK", "C:\\*.BAK"},
      {"..\\*.TXT", "C:\\*.TXT"},
      {"A\\..\\*.*", "C:\\WORK\\*.*"},
      {"C:\\OTHER\\*.TXT", "C:\\OTHER\\*.TXT"},
      {"C:\\A\\..\\B\\*.TXT", "C:\\B\\*.TXT"},
      {"D:..\\*.TXT", "D:\\*.TXT"},
      {"D:\\DOCS\\..\\*.TXT", "D:\\*.TXT"},
      {"A\\*.TXT", "C:\\WORK\\A\\*.TXT"},
  };
  for (const PathCase& c : cases) {
    std::string text = c.typed;
    mover::ResolveSource(text);
    EXPECT_EQ(text, c.resolved) << c.typed;
    EXPECT_EQ(mover::errorContext, 1) << c.typed;
    ExpectUntouched(c.typed);
  }
  EXPECT_EQ(OutputLines(), std::vector<std::string>{});
}

// The root's directory reads as an empty string, which must not leave two backslashes before the
// mask.
TEST_F(ResolveTest, SourceInTheRoot) {
  ASSERT_TRUE(dos::ChangeDir("C:\\").ok());
  std::string text = "*.TXT";
  mover::ResolveSource(text);
  EXPECT_EQ(text, "C:\\*.TXT");
}

// The path grows to 7 + 8 * 9 = 79 characters, beyond the 64-byte buffer that DirectoryOf starts
// with, so a directory cut short would show in either result.
TEST_F(ResolveTest, DirectoriesLongerThanDosBuffersAreCarriedWhole) {
  std::string deep = "C:\\WORK";
  for (const char* part : {"\\DIRONE01", "\\DIRTWO02", "\\DIRTHR03", "\\DIRFOU04", "\\DIRFIV05", "\\DIRSIX06",
                           "\\DIRSEV07", "\\DIREIG08"}) {
    deep += part;
    ASSERT_TRUE(dos::MakeDir(deep).ok()) << deep;
  }
  ASSERT_GT(deep.size(), 64u);
  ASSERT_TRUE(dos::ChangeDir(deep).ok());
  const std::string parent = deep.substr(0, deep.rfind('\\'));
  std::string source = "..\\*.TXT";
  mover::ResolveSource(source);
  EXPECT_EQ(source, parent + "\\*.TXT");
  std::string destination = ".";
  mover::ResolveDestination(destination);
  EXPECT_EQ(destination, deep + "\\.");
  std::string dir;
  ASSERT_TRUE(dos::GetCurrentDir(3, dir).ok());
  EXPECT_EQ("C:\\" + dir, deep);
}

// A root comes back as the bare drive: ".." folds to "C:\", which is checked for existence and
// then loses its backslash. Do not resolve a result again, since a typed "D:" means the current
// directory, here "D:\DOCS". A path typed in full keeps its "..".
TEST_F(ResolveTest, DestinationBecomesAnExistingDirectory) {
  const std::vector<PathCase> cases = {
      {".", "C:\\WORK\\."},
      {"D:", "D:\\DOCS"},
      {"D:\\", "D:"},
      {"\\", "C:"},
      {"OUT\\", "C:\\WORK\\OUT"},
      {"OUT", "C:\\WORK\\OUT"},
      {"..", "C:"},
      {"..\\", "C:"},
      {"A\\..\\OUT", "C:\\WORK\\OUT"},
      {"D:..", "D:"},
      {"C:\\A\\..\\B", "C:\\A\\..\\B"},
      {"C:\\OTHER\\", "C:\\OTHER"},
  };
  for (const PathCase& c : cases) {
    std::string text = c.typed;
    mover::ResolveDestination(text);
    EXPECT_EQ(text, c.resolved) << c.typed;
    EXPECT_EQ(mover::errorContext, 2) << c.typed;
    ExpectUntouched(c.typed);
  }
  EXPECT_EQ(OutputLines(), std::vector<std::string>{});
}

struct AbortCase {
  std::string typed;
  bool destination;
};

// DOS refuses the change of directory in each case, so FoldThroughDos ends the run before its step
// back to the remembered directory; nothing has moved by then, which ExpectUntouched confirms.
TEST_F(ResolveTest, ParentsThatCannotBeFoldedEndWithError76) {
  const std::vector<AbortCase> cases = {
      {"..\\..\\*.TXT", false}, {"NONE\\..\\*.TXT", false}, {"D:..\\..\\*.TXT", false},
      {"..\\..", true},         {"NONE\\..", true},
  };
  for (const AbortCase& c : cases) {
    std::string text = c.typed;
    EXPECT_THROW(c.destination ? mover::ResolveDestination(text) : mover::ResolveSource(text), mover::RunEnd)
        << c.typed;
    EXPECT_EQ(OutputLines(), kAborted) << c.typed;
    ExpectUntouched(c.typed);
  }
}

TEST_F(ResolveTest, ParentOfTheRootAsDestinationEndsWithError76) {
  ASSERT_TRUE(dos::ChangeDir("C:\\").ok());
  for (const std::string typed : {"..", "..\\*.TXT"}) {
    std::string text = typed;
    EXPECT_THROW(typed == ".." ? mover::ResolveDestination(text) : mover::ResolveSource(text), mover::RunEnd);
    EXPECT_EQ(OutputLines(), kAborted) << typed;
    // C: stands in the root here, so ExpectUntouched, which wants \WORK, cannot be used.
    EXPECT_EQ(DirOf(3), "") << typed;
    EXPECT_EQ(dos::CurrentDrive(), 2) << typed;
  }
}

// The drive letter is checked before its directory is read, in the branch for a bare "Q:" as well
// as for longer texts, so error 68 comes with the current drive unchanged.
TEST_F(ResolveTest, AMissingDriveEndsThroughTheErrorHandler) {
  const std::vector<AbortCase> cases = {
      {"Q:*.TXT", false}, {"Q:\\*.TXT", false}, {"Q:", true}, {"Q:\\OUT", true}, {"Q:OUT", true}};
  for (const AbortCase& c : cases) {
    std::string text = c.typed;
    EXPECT_THROW(c.destination ? mover::ResolveDestination(text) : mover::ResolveSource(text), mover::RunEnd)
        << c.typed;
    EXPECT_EQ(OutputLines(), (std::vector<std::string>{"Error # 68 .  Please report to Harrowlight immediately."}))
        << c.typed;
    ExpectUntouched(c.typed);
  }
}

const std::string kAskNew = "Path not found [C:\\WORK\\NEW]. Create? ([Y]es, [N]o) [Yes] ";

struct AnswerCase {
  std::string keys;
  bool created;
};

// A created directory is removed after its row, or the next row would find it and not be asked.
// AnswerIsYes accepts only 13 as Enter, so the "\n" row depends on the console delivering that
// code. The scan code after a 0 is dropped; read as a key, the 59h of Shift+F6 would answer Yes.
TEST_F(ResolveTest, CreationQuestionTakesYNAndEnterOnly) {
  const std::vector<AnswerCase> cases = {
      {"y", true},
      {"Y", true},
      {"\r", true},
      {"\n", true},
      {"n", false},
      {"N", false},
      {"", false},                  // the end of the input changes nothing
      {"xq 1\x1b[A\x1b[Dy", true},  // ignored keys, arrows among them
      {"\x1b[17;2~n", false},       // Shift+F6: 0 and scan code 59h ("Y")
      {"\x1b[18;3~y", true},        // Alt+F7: 0 and scan code 6Eh ("n")
      {"zzz", false},               // nothing that answers, then the end
  };
  for (const AnswerCase& c : cases) {
    con::testing::SetInput(c.keys);
    std::string text = "NEW";
    if (c.created) {
      mover::ResolveDestination(text);
      EXPECT_EQ(text, "C:\\WORK\\NEW");
    } else {
      EXPECT_THROW(mover::ResolveDestination(text), mover::RunEnd);
    }
    EXPECT_EQ(OutputLines(), std::vector<std::string>{kAskNew + (c.created ? "Yes" : "No")}) << '"' << c.keys << '"';
    EXPECT_EQ(DirectoryThere("C:\\WORK\\NEW"), c.created) << '"' << c.keys << '"';
    ExpectUntouched(c.keys);
    if (c.created) {
      ASSERT_TRUE(dos::RemoveDir("C:\\WORK\\NEW").ok());
    }
  }
}

// Only the full path is tried, and its parent NEW is missing, so the creation fails although the
// answer was Yes.
TEST_F(ResolveTest, OnlyTheLastMissingDirectoryIsCreated) {
  con::testing::SetInput("y");
  std::string text = "NEW\\SUB";
  EXPECT_THROW(mover::ResolveDestination(text), mover::RunEnd);
  std::vector<std::string> expected = {"Path not found [C:\\WORK\\NEW\\SUB]. Create? ([Y]es, [N]o) [Yes] Yes"};
  expected.insert(expected.end(), kAborted.begin(), kAborted.end());
  EXPECT_EQ(OutputLines(), expected);
  EXPECT_FALSE(DirectoryThere("C:\\WORK\\NEW"));
}

// The file does not count as a directory, so the question is still asked; the creation then fails
// with error 75, not the 76 of a missing parent.
TEST_F(ResolveTest, CreatingOverAFileIsRefused) {
  dos::Handle handle = 0;
  ASSERT_TRUE(dos::Create("C:\\WORK\\NEW", 0, handle).ok());
  ASSERT_TRUE(dos::Close(handle).ok());
  con::testing::SetInput("y");
  std::string text = "NEW";
  EXPECT_THROW(mover::ResolveDestination(text), mover::RunEnd);
  EXPECT_EQ(OutputLines(),
            (std::vector<std::string>{kAskNew + "Yes", "Error # 75 .  Please report to Harrowlight immediately."}));
}

TEST_F(ResolveTest, AWildcardDirectoryIsNeverCreated) {
  con::testing::SetInput("y");
  std::string text = "N*W";
  EXPECT_THROW(mover::ResolveDestination(text), mover::RunEnd);
  std::vector<std::string> expected = {"Path not found [C:\\WORK\\N*W]. Create? ([Y]es, [N]o) [Yes] Yes"};
  expected.insert(expected.end(), kAborted.begin(), kAborted.end());
  EXPECT_EQ(OutputLines(), expected);
  EXPECT_FALSE(DirectoryThere("C:\\WORK\\N*W"));
}

struct CompareCase {
  std::string source, destination;
  int16_t sameDrive;
  bool same;  // the same-directory report ends the run
};

// The dot form is compared without its ".": "C:\WORK\" equals the source up to its last backslash,
// so the report ends the run. sameDrive is set before that, hence 1 even in rows that throw.
TEST_F(ResolveTest, CompareLocations) {
  const std::vector<CompareCase> cases = {
      {"C:\\WORK\\*.TXT", "C:\\WORK\\.", 1, true},
      {"C:\\*.TXT", "C:\\.", 1, true},
      {"C:\\OTHER\\*.TXT", "C:\\WORK\\.", 1, false},
      {"C:\\WORK\\*.TXT", "C:\\WORK", 1, false},  // left to the move engine
      {"C:\\WORK\\*.TXT", "D:\\DOCS", 0, false},
      {"D:\\DOCS\\*.TXT", "C:\\WORK\\.", 0, false},
      {"D:\\DOCS\\*.TXT", "D:", 1, false},
  };
  for (const CompareCase& c : cases) {
    // CompareLocations sets this to 1 but does not clear it, so a 1 from one row would spoil the
    // next.
    mover::sameDrive = 0;
    if (c.same) {
      EXPECT_THROW(mover::CompareLocations(c.source, c.destination), mover::RunEnd);
      EXPECT_EQ(OutputLines(), (std::vector<std::string>{"Invalid Destination [Current Directory].",
                                                         "Source And Destination Directories Are The Same."}));
    } else {
      mover::CompareLocations(c.source, c.destination);
      EXPECT_EQ(OutputLines(), std::vector<std::string>{}) << c.source << ' ' << c.destination;
    }
    EXPECT_EQ(mover::sameDrive, c.sameDrive) << c.source << ' ' << c.destination;
  }
}

TEST_F(ResolveTest, ReportSameDirectoryShowsTheDestination) {
  const std::vector<PathCase> cases = {
      {"C:\\WORK\\.", "Current Directory"},
      {"C:\\WORK\\", "C:\\WORK"},
      {"C:\\", "C:\\"},
      {"C:\\WORK", "C:\\WORK"},
  };
  for (const PathCase& c : cases) {
    EXPECT_THROW(mover::ReportSameDirectory(c.typed), mover::RunEnd);
    EXPECT_EQ(OutputLines(), (std::vector<std::string>{"Invalid Destination [" + c.resolved + "].",
                                                       "Source And Destination Directories Are The Same."}))
        << c.typed;
  }
}

// The search for "*" starts at the second character, so "*" alone counts as one file and "**" as
// several; a "?" does not make the plural.
TEST_F(ResolveTest, ReportNoMatchCountsTheMask) {
  const std::vector<PathCase> cases = {
      {"C:\\WORK\\*.TXT", "Files not found [C:\\WORK\\*.TXT]."},
      {"C:\\WORK\\REPORT.DOC", "File not found [C:\\WORK\\REPORT.DOC]."},
      {"C:\\WORK\\REP?RT.DOC", "File not found [C:\\WORK\\REP?RT.DOC]."},
      {"*", "File not found [*]."},
      {"**", "Files not found [**]."},
  };
  for (const PathCase& c : cases) {
    EXPECT_THROW(mover::ReportNoMatch(c.typed), mover::RunEnd);
    EXPECT_EQ(OutputLines(), std::vector<std::string>{c.resolved}) << c.typed;
  }
}

}  // namespace
