/*
 * Checks the installer's path routines on temporary drives backed by host directories. A table
 * test gives each case its own drives and the same arranged tree, and a second test follows
 * EnterDirectory through a sequence of moves. Files are set up, and deletions checked, through the
 * host file system instead of the routines under test. The current drive and directories are state
 * shared through the dos layer, so they are arranged anew for each case.
 */
#include "installer/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace installer {
namespace {

using dostest::HostExists;
using dostest::ListHostDir;
using dostest::MakeHostDir;
using dostest::TempDrives;
using dostest::WriteHostFile;

// C: current at \WORK, D: (another drive) at \OTHER.
void Arrange(TempDrives& t) {
  MakeHostDir(t.HostPath('C', "WORK"));
  MakeHostDir(t.HostPath('D', "OTHER"));
  MakeHostDir(t.HostPath('D', "TMP"));
  // These three files and SUB are the four entries of TMP that the EmptyDirectory cases count when
  // nothing may go.
  WriteHostFile(t.HostPath('D', "TMP/PLAIN.TXT"), "p");
  WriteHostFile(t.HostPath('D', "TMP/RO.TXT"), "r");
  chmod(t.HostPath('D', "TMP/RO.TXT").c_str(), 0444);
  WriteHostFile(t.HostPath('D', "TMP/.hidden"), "h");
  MakeHostDir(t.HostPath('D', "TMP/SUB"));
  WriteHostFile(t.HostPath('D', "TMP/SUB/IN.TXT"), "i");
  // Each drive has a current directory of its own, so both are set before C: is selected.
  ASSERT_TRUE(dos::ChangeDir("D:\\OTHER").ok());
  ASSERT_TRUE(dos::ChangeDir("C:\\WORK").ok());
  dos::SelectDrive(2);
}

std::string Current(int drive) {
  // Drives count from 1 here and 0 means the current one; a root reads as an empty string.
  std::string dir;
  EXPECT_TRUE(dos::GetCurrentDir(drive, dir).ok());
  return dir;
}

// The current drive and both drives' current directories are as Arrange
// left them.
void ExpectPlacesKept() {
  // Two numberings meet: C: is 2 to CurrentDrive and SelectDrive, but 3 to GetCurrentDir.
  EXPECT_EQ(dos::CurrentDrive(), 2);
  EXPECT_EQ(Current(3), "WORK");
  EXPECT_EQ(Current(4), "OTHER");
}

struct PathCase {
  const char* what;
  const char* drives;
  std::function<void(TempDrives&)> check;
};

TEST(Paths, RoutinesCaseByCase) {
  const std::vector<PathCase> cases = {
      {"Exists: a directory, also under a mask", "C;D",
       [](TempDrives&) {
         EXPECT_TRUE(Exists("D:\\TMP"));
         // Of OTHER and TMP in the root of D:, the mask fits TMP alone.
         EXPECT_TRUE(Exists("D:\\T*.*"));
         EXPECT_TRUE(Exists("D:\\TMP\\SUB"));
       }},
      {"Exists: a file, read-only and hidden ones too", "C;D",
       [](TempDrives&) {
         EXPECT_TRUE(Exists("D:\\TMP\\PLAIN.TXT"));
         EXPECT_TRUE(Exists("d:\\tmp\\ro.txt"));
         // The host file .hidden is reached through its DOS alias.
         EXPECT_TRUE(Exists("D:\\TMP\\HIDDEN~1"));
       }},
      {"Exists: nothing, a missing path, a drive not mapped", "C;D",
       [](TempDrives&) {
         EXPECT_FALSE(Exists("D:\\TMP\\NONE.TXT"));
         EXPECT_FALSE(Exists("D:\\NONE\\PLAIN.TXT"));
         EXPECT_FALSE(Exists("Q:\\TMP"));
       }},
      {"Exists: \\CORV~1 as a directory and as a file in the current drive's root", "C;D",
       [](TempDrives& t) {
         EXPECT_FALSE(Exists("\\CORV~1"));
         MakeHostDir(t.HostPath('C', "CORV~1"));
         EXPECT_TRUE(Exists("\\CORV~1"));
         // The path names no drive, so the same text now means the root of D:, where the name is a
         // file.
         dos::SelectDrive(3);
         WriteHostFile(t.HostPath('D', "CORV~1"), "");
         EXPECT_TRUE(Exists("\\CORV~1"));
         dos::SelectDrive(2);
       }},
      {"ToUpper: a-z only, code page 437 accents kept", "C;D",
       [](TempDrives&) {
         EXPECT_EQ(ToUpper("Main System Files"), "MAIN SYSTEM FILES");
         // The literals are split because a hex escape takes in following hex digits, and the b
         // and e of "ber" would count as such.
         EXPECT_EQ(ToUpper("c:\\caf\x82 \x81"
                           "ber z{"),
                   "C:\\CAF\x82 \x81"
                   "BER Z{");
         EXPECT_EQ(ToUpper(""), "");
       }},
      {"DriveOf: with a drive, and without one the current drive", "C;D",
       [](TempDrives&) {
         EXPECT_EQ(DriveOf("c:\\corv\\READ.ME"), 3);
         EXPECT_EQ(DriveOf("d:x"), 4);
         EXPECT_EQ(DriveOf("READ.ME"), 3);
         EXPECT_EQ(DriveOf("\\CORV~1"), 3);
         dos::SelectDrive(3);
         EXPECT_EQ(DriveOf("..\\READ.ME"), 4);
         dos::SelectDrive(2);
       }},
      {"FreeKilobytes: 1023 free bytes are no whole kilobyte", "C;D;E,free=1023;F,free=4096",
       [](TempDrives&) {
         // 1023 / 1024 rounds down to 0, and 4096 / 1024 gives 4.
         EXPECT_EQ(FreeKilobytes(5), 0);
         EXPECT_EQ(FreeKilobytes(6), 4);
         EXPECT_EQ(FreeKilobytes(17), 0);  // Q: is not mapped
       }},
      {"FullPath folds . and .. from the current directory", "C;D",
       [](TempDrives&) {
         // From C:\WORK, the single dot drops out and .. removes B, which leaves A\C.TXT.
         EXPECT_EQ(FullPath("a\\.\\b\\..\\c.txt"), "C:\\WORK\\A\\C.TXT");
         // Without a backslash after d: the path starts at D:\OTHER; .. leads to the root, and the
         // trailing backslash is kept.
         EXPECT_EQ(FullPath("d:..\\tmp\\"), "D:\\TMP\\");
         EXPECT_EQ(FullPath("\\"), "C:\\");
         EXPECT_EQ(FullPath("C:\\.."), "C:\\..");  // stays unusable, as the path is
       }},
      // A hidden file (a host dotfile) is a user's own: the drive layer
      // never deletes one, and the emptying skips it as any file it cannot
      // delete.
      {"EmptyDirectory on another drive: a read-only file goes, hidden file and subdirectory stay", "C;D",
       [](TempDrives& t) {
         EmptyDirectory("d:\\tmp\\");
         EXPECT_EQ(ListHostDir(t.HostPath('D', "TMP")), (std::vector<std::string>{".hidden", "SUB"}));
         EXPECT_TRUE(HostExists(t.HostPath('D', "TMP/SUB/IN.TXT")));
         ExpectPlacesKept();
       }},
      {"EmptyDirectory of a directory that does not exist changes nothing", "C;D",
       [](TempDrives& t) {
         EmptyDirectory("D:\\NONE");
         EXPECT_EQ(ListHostDir(t.HostPath('D', "TMP")).size(), 4u);
         ExpectPlacesKept();
       }},
      {"EmptyDirectory skips the files it cannot delete", "C;D,ro",
       [](TempDrives& t) {
         EmptyDirectory("D:\\TMP");
         // Arrange writes through the host, so the tree exists although the drive is read-only to
         // DOS calls.
         EXPECT_EQ(ListHostDir(t.HostPath('D', "TMP")).size(), 4u);
         ExpectPlacesKept();
       }},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    // New drives for each case keep one case's deletions from reaching the next.
    TempDrives t(c.drives);
    Arrange(t);
    c.check(t);
  }
}

TEST(Paths, EnterDirectoryTakesItsDriveAlongAndABareDriveIsItsRoot) {
  TempDrives t("C;D");
  Arrange(t);
  ASSERT_TRUE(EnterDirectory("D:").ok());
  EXPECT_EQ(dos::CurrentDrive(), 3);
  // D: was at OTHER, so the empty result shows that the bare drive led to its root.
  EXPECT_EQ(Current(0), "");
  EXPECT_EQ(CurrentDirectory(0), "D:\\");
  EXPECT_EQ(CurrentDirectory(3), "C:\\WORK");
  EXPECT_EQ(EnterDirectory("C:\\NONE").code, dos::kPathNotFound);
  // The failed change to C:\NONE must leave D: selected.
  EXPECT_EQ(dos::CurrentDrive(), 3);
  ASSERT_TRUE(EnterDirectory("c:\\work").ok());
  EXPECT_EQ(dos::CurrentDrive(), 2);
}

}  // namespace
}  // namespace installer
