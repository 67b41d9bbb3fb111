// The check after a move step: which files left in \CORV~1 count as not
// moved, and the question it asks.
#include "installer/incomplete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "installer/fitpath.h"

namespace installer {
namespace {

using dostest::MakeHostDir;
using dostest::TempDrives;
using dostest::WriteHostFile;

struct MovedCase {
  const char* what;
  std::vector<std::string> left;   // host entries in C:\CORV~1 ("/" ends a directory)
  std::vector<std::string> there;  // host entries in D:\CORV
  const char* destination;
  bool moved;
};

// Creates the entries below a host directory that must already exist. A trailing "/" is cut off
// before the directory is made, so "SUB/" becomes dir/SUB; other entries become files of one byte.
// The check for an empty string comes first because back() needs a character.
void Make(const std::string& dir, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    std::string path = dir + "/";
    if (!e.empty() && e.back() == '/') {
      MakeHostDir(path.append(e, 0, e.size() - 1));
    } else {
      WriteHostFile(path.append(e), "x");
    }
  }
}

TEST(MoveCheck, WhatCountsAsMoved) {
  const std::vector<MovedCase> cases = {
      {"nothing left", {}, {"A.TXT"}, "D:\\CORV", true},
      {"a file kept out, its namesake there", {"A.TXT"}, {"A.TXT"}, "D:\\CORV", true},
      {"the namesake in another case", {"A.TXT"}, {"a.txt"}, "D:\\CORV", true},
      {"a file without a namesake", {"A.TXT"}, {}, "D:\\CORV", false},
      {"one of two without", {"A.TXT", "B.TXT"}, {"A.TXT"}, "D:\\CORV", false},
      {"a directory of its name", {"A.TXT"}, {"A.TXT/"}, "D:\\CORV", false},
      {"a hidden file, never moved", {".hidden"}, {}, "D:\\CORV", true},
      {"a subdirectory, never moved", {"SUB/"}, {}, "D:\\CORV", true},
      {"a destination ending in a backslash", {"A.TXT"}, {"A.TXT"}, "D:\\CORV\\", true},
      {"a destination that is not there", {"A.TXT"}, {"A.TXT"}, "D:\\ELSE", false},
      {"a drive that is not mapped", {"A.TXT"}, {"A.TXT"}, "E:\\CORV", false},
      {"a slash for a backslash", {"A.TXT"}, {"A.TXT"}, "D:/CORV", false},
      {"the temporary directory itself", {"A.TXT"}, {}, "C:\\CORV~1", false},
      {"the temporary directory, empty", {}, {}, "C:\\CORV~1", true},
  };
  // Each case gets fresh drives, so files of one case cannot serve as namesakes in the next. No
  // mover runs: the two listings stand for what a move step would have left behind.
  for (const MovedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrives t("C;D");
    MakeHostDir(t.HostPath('C', "CORV~1"));
    MakeHostDir(t.HostPath('D', "CORV"));
    Make(t.HostPath('C', "CORV~1"), c.left);
    Make(t.HostPath('D', "CORV"), c.there);
    // The destination goes in exactly as the table spells it, since EveryFileMoved does not put it
    // in full form first. For C:\CORV~1 the name is found, but it is the left file itself, which
    // does not count.
    EXPECT_EQ(EveryFileMoved(c.destination), c.moved);
  }
}

// A drive that is not ready while the check looks counts as files not
// moved; a temporary directory that cannot be read too.
TEST(MoveCheck, DrivesThatCannotBeRead) {
  TempDrives t("C;D");
  MakeHostDir(t.HostPath('C', "CORV~1"));
  MakeHostDir(t.HostPath('D', "CORV"));
  WriteHostFile(t.HostPath('C', "CORV~1/A.TXT"), "x");
  WriteHostFile(t.HostPath('D', "CORV/A.TXT"), "x");
  // The starting state must give true, or the false results below would prove nothing about the
  // drives.
  ASSERT_TRUE(EveryFileMoved("D:\\CORV"));
  // Drives count from 0 for A here, so 3 is D, the destination. The scan of the temporary
  // directory still finds A.TXT, but its namesake cannot be looked up.
  dos::testing::SetDriveNotReady(3, true);
  EXPECT_FALSE(EveryFileMoved("D:\\CORV"));
  dos::testing::SetDriveNotReady(3, false);
  // With D ready again, C fails instead: the scan cannot start and ends with an error other than
  // "no more files", which must not pass for an empty directory.
  dos::testing::SetDriveNotReady(2, true);
  EXPECT_FALSE(EveryFileMoved("D:\\CORV"));
  dos::testing::SetDriveNotReady(2, false);
  // C is made ready first, so that the missing directory alone causes the last false. An existing
  // but empty one would give true.
  dostest::RemoveHostTree(t.HostPath('C', "CORV~1"));
  EXPECT_FALSE(EveryFileMoved("D:\\CORV"));
}

TEST(MoveCheck, TheQuestionFitsItsBox) {
  EXPECT_EQ(NotMovedQuestion("C:\\CORV\\HELP"), "Some files could not be moved to C:\\CORV\\HELP. Continue anyway? ");
  // The fixed text takes 33 + 19 characters, which leaves 19 for the path and 13 for its tail.
  // \DISPLAY needs 8, while one more name before it would need 17.
  const std::string question = NotMovedQuestion("C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\DISPLAY");
  EXPECT_EQ(question, "Some files could not be moved to C:\\...\\DISPLAY. Continue anyway? ");
  EXPECT_LE(question.size(), kQuestionWidth);
}

}  // namespace
}  // namespace installer
