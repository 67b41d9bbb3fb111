/*
 * Exercises how drive letters are mapped onto host directories and how the current drive and
 * directory follow. Apart from the death test, each test maps temporary directories through
 * TempDrives, calls the dos functions and compares their answers with the host's working
 * directory. Mapping and working directory belong to the whole process, so the order of calls
 * within a test matters. CurrentDrive, SelectDrive and DriveMapped count from 0 for A:, while
 * GetCurrentDir and GetDiskFree count from 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::TempDrives;

std::string HostCwd() {
  char buf[PATH_MAX];
  // A failed getcwd gives an empty string, as a std::string must not be built from a null pointer.
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(Drives, MalformedSpecNamesTheBadEntry) {
  TempDrives t("C");
  struct Case {
    const char* spec;
    const char* entry;
  } cases[] = {
      {"C=/tmp;DD=/tmp", "DD=/tmp"},
      {"C=/tmp;1=/tmp", "1=/tmp"},
      {"C/tmp", "C/tmp"},
      {"C=/tmp,rw", "C=/tmp,rw"},
      {"C=/tmp,free=12k", "C=/tmp,free=12k"},
      {"C=/tmp,free=", "C=/tmp,free="},
      {"C=/tmp;C=/var", "C=/var"},
      {"C=", "C="},
      // Control characters are shown, so that the message stays one line.
      {"C=/tmp;\nD=/tmp", "\\x0AD=/tmp"},
      {"C=/tmp,r\to\r", "C=/tmp,r\\x09o\\x0D"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(dos::InitDrives(c.spec, &err)) << c.spec;
    // A letter given twice is blamed on the later entry: "C=/tmp;C=/var" must name "C=/var".
    EXPECT_NE(err.find(c.entry), std::string::npos) << c.spec << " -> " << err;
    EXPECT_EQ(err.find_first_of("\r\n"), std::string::npos) << c.spec;
  }
  // A failed parse leaves the mapping as it was.
  EXPECT_TRUE(dos::DriveMapped(2));
  EXPECT_FALSE(dos::DriveMapped(3));
}

TEST(DrivesDeathTest, MalformedEnvironmentStopsTheProgramWithCode2) {
  // The block runs in a child process, so the variable set there does not reach other tests;
  // exit(0) makes the test fail should the call return.
  EXPECT_EXIT(
      {
        setenv("DOS_DRIVES", "C=/tmp;D=/tmp,fast", 1);
        dos::InitFromEnvironment();
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "DOS_DRIVES: bad entry \"D=/tmp,fast\": unknown option");
}

TEST(Drives, CurrentDriveAndDirectoryFollowTheHostCwd) {
  TempDrives t("C;D;E");
  dostest::MakeHostDir(t.HostPath('D', "work"));
  dostest::MakeHostDir(t.HostPath('D', "work/Long Name"));
  t.Reinit(t.HostPath('D', "work/Long Name"));
  EXPECT_EQ(dos::CurrentDrive(), 3);
  std::string dir;
  ASSERT_TRUE(dos::GetCurrentDir(0, dir).ok());
  // The space does not fit a DOS name, so the alias takes six letters and "~1", although LONGNAME
  // alone has eight.
  EXPECT_EQ(dir, "WORK\\LONGNA~1");
  ASSERT_TRUE(dos::GetCurrentDir(3, dir).ok());  // C: starts at its root
  EXPECT_EQ(dir, "");
  EXPECT_EQ(dos::GetCurrentDir(6, dir).code, dos::kInvalidDrive);

  // Outside every drive: the lowest letter, at its root.
  t.Reinit("/");
  EXPECT_EQ(dos::CurrentDrive(), 2);
  EXPECT_EQ(HostCwd(), t.Host('C'));
}

TEST(Drives, SelectDriveKeepsEachDrivesDirectoryAndTheHostCwd) {
  TempDrives t("C;D");
  dostest::MakeHostDir(t.HostPath('D', "sub"));
  ASSERT_TRUE(dos::ChangeDir("D:\\SUB").ok());
  EXPECT_EQ(dos::CurrentDrive(), 2);  // a change on another drive does not select it
  EXPECT_EQ(HostCwd(), t.Host('C'));
  EXPECT_EQ(dos::SelectDrive(3), 5);
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(HostCwd(), t.HostPath('D', "sub"));
  dos::SelectDrive(20);  // not mapped: nothing changes
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::SelectDrive(2), 5);
  EXPECT_EQ(HostCwd(), t.Host('C'));
}

TEST(Drives, LetterCountIsTheHighestMappedLetter) {
  TempDrives t("C;K");
  // K is the eleventh letter; with only C: and D: mapped, the test above expects 5, not 4.
  EXPECT_EQ(dos::SelectDrive(2), 11);
}

TEST(Drives, DefaultMappingIsHomeAndRoot) {
  TempDrives t("C");
  const char* old = getenv("HOME");
  // Copied because the setenv below may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("HOME", t.Host('C').c_str(), 1);
  std::string err;
  ASSERT_TRUE(dos::InitDrives("", &err)) << err;
  EXPECT_TRUE(dos::DriveMapped(2));
  EXPECT_TRUE(dos::DriveMapped(25));
  EXPECT_EQ(dos::CurrentDrive(), 2);  // the cwd lies in both; C: is the longer match
  // With HOME at the root, C: already covers what Z: (25) would, and Z: is left out.
  setenv("HOME", "/", 1);
  ASSERT_TRUE(dos::InitDrives("", &err));
  EXPECT_TRUE(dos::DriveMapped(2));
  EXPECT_FALSE(dos::DriveMapped(25));
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(Drives, MissingDriveDirectoryIsNotReady) {
  TempDrives t("C;D,missing");
  // Static, so that the lambda can reach it without a capture and still convert to a plain
  // function pointer.
  static uint16_t seen = 0xFF;
  dos::SetCriticalHandler([](uint16_t code) { seen = code; });
  dos::Handle h;
  dos::Result r = dos::Open("D:\\A.TXT", dos::kOpenRead, h);
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kDriveNotReady);
  EXPECT_EQ(seen, dos::kDriveNotReady);
  EXPECT_TRUE(dos::ChangeDir("D:\\").critical());
  EXPECT_EQ(dos::GetDiskFree(4).sectorsPerCluster, 0xFFFF);
  // The handler outlives the test unless it is removed here.
  dos::SetCriticalHandler(nullptr);
}

}  // namespace
