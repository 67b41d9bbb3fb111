#include "dosapi/drives/dirtable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::DosOpens;
using dostest::HostExists;
using dostest::ScanNames;
using dostest::TempDrives;
using dostest::WriteHostFile;

TEST(DirTable, OurOwnChangesNeverRereadADirectory) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "src"));
  dostest::MakeHostDir(t.HostPath('C', "dst"));
  const int n = 300;
  for (int i = 0; i < n; ++i) WriteHostFile(t.HostPath('C', "src/file" + std::to_string(i) + ".txt"), "x");
  ASSERT_TRUE(DosOpens("C:\\SRC\\FILE0.TXT"));
  ASSERT_TRUE(DosOpens("C:\\DST\\..\\SRC\\FILE1.TXT"));
  long before = dos::testing::TableBuilds();
  for (int i = 0; i < n; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".TXT";
    ASSERT_TRUE(DosOpens("C:\\SRC\\" + name)) << name;
    ASSERT_TRUE(dos::Rename("C:\\SRC\\" + name, "C:\\DST\\" + name).ok()) << name;
    ASSERT_TRUE(DosOpens("C:\\DST\\" + name)) << name;
    ASSERT_FALSE(DosOpens("C:\\SRC\\" + name)) << name;
  }
  // At most the first reading of the destination; none per file.
  EXPECT_LE(dos::testing::TableBuilds() - before, 1);
  EXPECT_TRUE(HostExists(t.HostPath('C', "dst/file299.txt")));
  EXPECT_TRUE(dostest::ListHostDir(t.HostPath('C', "src")).empty());
}

TEST(DirTable, ChangesBehindOurBackAreSeen) {
  TempDrives t("C");
  WriteHostFile(t.HostPath('C', "old.txt"), "o");
  ASSERT_TRUE(DosOpens("C:\\OLD.TXT"));
  // Another program adds and removes entries: the directory's time moves.
  dostest::SetHostMtime(t.Host('C'), 1000);
  WriteHostFile(t.HostPath('C', "new.txt"), "n");
  std::rename(t.HostPath('C', "old.txt").c_str(), t.HostPath('C', "gone.txt").c_str());
  EXPECT_TRUE(DosOpens("C:\\NEW.TXT"));
  EXPECT_FALSE(DosOpens("C:\\OLD.TXT"));
  EXPECT_TRUE(DosOpens("C:\\GONE.TXT"));
}

// Another program's change is seen at the first decision after a moment
// that may have followed it: a key taken (the user may have made it), a
// program run, a change of the layer's own, or the change made known. The
// watch tells of it: the directory is not read again.
TEST(DirTable, ChangesOfAnotherProgramAreSeenAfterAMoment) {
  struct Case {
    const char* what;
    void (*between)();
  } cases[] = {
      {"after a key",
       [] {
         con::testing::Reset(con::Mode::kLines);
         con::testing::SetInput("x");
         con::ReadKey();
       }},
      {"after a program run",
       [] {
         int code = -1;
         ASSERT_TRUE(dos::Exec("/bin/true", "", code).ok());
       }},
      {"after a change of our own elsewhere",
       [] {
         dos::Handle h;
         ASSERT_TRUE(dos::Create("C:\\SUB\\MINE.TXT", 0, h).ok());
         dos::Close(h);
       }},
      {"known to come first", [] { dos::testing::NoteOutsideChange(); }},
  };
  for (const Case& c : cases) {
    TempDrives t("C");
    dostest::MakeHostDir(t.HostPath('C', "sub"));
    WriteHostFile(t.HostPath('C', "old.txt"), "o");
    ASSERT_TRUE(DosOpens("C:\\OLD.TXT")) << c.what;
    // Plain host calls, which tell the layer nothing.
    ASSERT_EQ(std::rename(t.HostPath('C', "old.txt").c_str(), t.HostPath('C', "new.txt").c_str()), 0);
    ASSERT_EQ(mkdir(t.HostPath('C', "made").c_str(), 0777), 0);
    c.between();
    const long builds = dos::testing::TableBuilds();
    EXPECT_TRUE(DosOpens("C:\\NEW.TXT")) << c.what;
    EXPECT_FALSE(DosOpens("C:\\OLD.TXT")) << c.what;
    uint16_t attributes = 0;
    EXPECT_TRUE(dos::GetAttributes("C:\\MADE", attributes).ok()) << c.what;
    EXPECT_EQ(attributes, dos::kAttrDirectory) << c.what;
    EXPECT_EQ(dos::testing::TableBuilds(), builds) << c.what;
  }
}

// Our own changes are seen at once: a file moved between two paths to one
// directory, and a directory renamed or made, which changes what a path
// names.
TEST(DirTable, OurOwnChangesAreSeenAtOnceThroughEveryPath) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "one"));
  WriteHostFile(t.HostPath('C', "one/lower.txt"), "l");
  ASSERT_EQ(symlink("one", t.HostPath('C', "link").c_str()), 0);
  ASSERT_EQ(ScanNames("C:\\ONE\\*.*"), std::vector<std::string>{"LOWER.TXT"});
  ASSERT_EQ(ScanNames("C:\\LINK\\*.*"), std::vector<std::string>{"LOWER.TXT"});
  ASSERT_TRUE(dos::Rename("C:\\ONE\\LOWER.TXT", "C:\\LINK\\MOVED.TXT").ok());
  EXPECT_EQ(ScanNames("C:\\ONE\\*.*"), std::vector<std::string>{"MOVED.TXT"});
  EXPECT_EQ(ScanNames("C:\\LINK\\*.*"), std::vector<std::string>{"MOVED.TXT"});
  ASSERT_TRUE(dos::Rename("C:\\ONE", "C:\\TWO").ok());
  EXPECT_FALSE(DosOpens("C:\\ONE\\MOVED.TXT"));
  EXPECT_TRUE(DosOpens("C:\\TWO\\MOVED.TXT"));
  ASSERT_TRUE(dos::MakeDir("C:\\ONE").ok());
  EXPECT_FALSE(DosOpens("C:\\ONE\\MOVED.TXT"));
  EXPECT_EQ(ScanNames("C:\\ONE\\*.*"), std::vector<std::string>{});
  ASSERT_TRUE(dos::Rename("C:\\TWO\\MOVED.TXT", "C:\\ONE\\MOVED.TXT").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "ONE/MOVED.TXT")));
  EXPECT_EQ(ScanNames("C:\\TWO\\*.*"), std::vector<std::string>{});
}

// A change that leaves the directory's time as it was, however long ago
// or however coarse the file system's clock, is seen: the watch tells of
// it, whatever the time says. Where no watch can be had, the directory is
// read again after the moment instead.
TEST(DirTable, AChangeThatLeavesTheDirectoryTimeAsItWasIsSeen) {
  struct Case {
    const char* what;
    int64_t agoNs;
    long subsecondNs;  // -1: as the file system stamped it
  } cases[] = {
      {"fine clock, just changed", 0, -1},
      {"coarse clock, changed a second ago", 1'000'000'000, 0},
      {"fine clock, changed a second ago", 1'000'000'000, 123'456'789},
  };
  for (const bool watched : {true, false}) {
    dos::testing::RefuseWatches(!watched);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (watched ? ", watched" : ", no watch"));
      TempDrives t("C");
      WriteHostFile(t.HostPath('C', "a.txt"), "a");
      struct stat st;
      ASSERT_EQ(stat(t.Host('C').c_str(), &st), 0);
      struct timespec stamp = st.st_mtim;
      if (c.subsecondNs >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        stamp = {now.tv_sec - c.agoNs / 1'000'000'000, c.subsecondNs};
      }
      struct timespec times[2] = {{0, UTIME_OMIT}, stamp};
      ASSERT_EQ(utimensat(AT_FDCWD, t.Host('C').c_str(), times, 0), 0);
      ASSERT_TRUE(DosOpens("C:\\A.TXT"));  // the reading
      EXPECT_EQ(dos::testing::WatchedDirectories() > 0, watched);
      const long builds = dos::testing::TableBuilds();
      WriteHostFile(t.HostPath('C', "b.txt"), "b");
      ASSERT_EQ(utimensat(AT_FDCWD, t.Host('C').c_str(), times, 0), 0);
      EXPECT_TRUE(DosOpens("C:\\B.TXT"));
      dos::SearchRecord rec;
      ASSERT_TRUE(dos::FindFirst("C:\\*.TXT", 0, rec).ok());
      ASSERT_TRUE(dos::FindNext(rec).ok());
      EXPECT_STREQ(rec.name, "B.TXT");
      EXPECT_EQ(dos::testing::TableBuilds() - builds, watched ? 0 : 1);
    }
  }
  dos::testing::RefuseWatches(false);
}

TEST(DirTable, AliasesAreFoundAgainByLookup) {
  TempDrives t("C");
  for (const char* f : {"Long File Name.txt", "long file name 2.txt", "a b.c", ".profile"}) {
    WriteHostFile(t.HostPath('C', f), f);
  }
  struct {
    const char* dos;
    const char* content;
  } cases[] = {{"C:\\LONGFI~1.TXT", "Long File Name.txt"},
               {"C:\\longfi~2.txt", "long file name 2.txt"},
               {"C:\\AB~1.C", "a b.c"},
               {"C:\\PROFIL~1", ".profile"}};
  for (const auto& c : cases) {
    dos::Handle h;
    ASSERT_TRUE(dos::Open(c.dos, 0, h).ok()) << c.dos;
    char buf[64] = {};
    uint32_t done = 0;
    dos::Read(h, buf, sizeof buf, done);
    dos::Close(h);
    EXPECT_EQ(std::string(buf, done), c.content);
  }
  // A rename that keeps an alias into a directory where it is free keeps
  // the long host name; where the alias would differ the DOS name is used.
  dostest::MakeHostDir(t.HostPath('C', "d1"));
  dostest::MakeHostDir(t.HostPath('C', "d2"));
  WriteHostFile(t.HostPath('C', "d2/long file name 0.txt"), "other");
  ASSERT_TRUE(dos::Rename("C:\\LONGFI~1.TXT", "C:\\D1\\LONGFI~1.TXT").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "d1/Long File Name.txt")));
  ASSERT_TRUE(dos::Rename("C:\\LONGFI~2.TXT", "C:\\D2\\LONGFI~2.TXT").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "d2/long file name 2.txt")));
  ASSERT_TRUE(dos::Rename("C:\\D1\\LONGFI~1.TXT", "C:\\D2\\LONGFI~3.TXT").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "d2/LONGFI~3.TXT")));
  EXPECT_TRUE(DosOpens("C:\\D2\\LONGFI~1.TXT"));
  EXPECT_TRUE(DosOpens("C:\\D2\\LONGFI~2.TXT"));
  EXPECT_TRUE(DosOpens("C:\\D2\\LONGFI~3.TXT"));
}

// Another directory put in place of one we have a table of, even with the
// same time, is read anew: its names are looked up and changed in it, not
// in the one that was there before.
TEST(DirTable, APathThatNowNamesAnotherDirectoryIsReadAnew) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "sub"));
  WriteHostFile(t.HostPath('C', "sub/lower.txt"), "old");
  WriteHostFile(t.HostPath('C', "sub/keep.txt"), "old");
  ASSERT_TRUE(DosOpens("C:\\SUB\\LOWER.TXT"));  // needs the table
  struct stat read;
  ASSERT_EQ(stat(t.HostPath('C', "sub").c_str(), &read), 0);
  ASSERT_EQ(std::rename(t.HostPath('C', "sub").c_str(), t.HostPath('C', "was").c_str()), 0);
  dostest::MakeHostDir(t.HostPath('C', "sub"));
  WriteHostFile(t.HostPath('C', "sub/other.txt"), "new");
  WriteHostFile(t.HostPath('C', "sub/keep.txt"), "new");
  struct timespec times[2] = {{0, UTIME_OMIT}, read.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, t.HostPath('C', "sub").c_str(), times, 0), 0);
  uint16_t attributes = 0;
  EXPECT_EQ(dos::GetAttributes("C:\\SUB\\LOWER.TXT", attributes).code, dos::kFileNotFound);
  EXPECT_FALSE(DosOpens("C:\\SUB\\LOWER.TXT"));
  EXPECT_TRUE(DosOpens("C:\\SUB\\OTHER.TXT"));
  ASSERT_TRUE(dos::Rename("C:\\SUB\\KEEP.TXT", "C:\\SUB\\MOVED.TXT").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "sub/MOVED.TXT")));
  EXPECT_TRUE(HostExists(t.HostPath('C', "was/keep.txt")));
  dos::Handle h;
  ASSERT_TRUE(dos::Open("C:\\SUB\\MOVED.TXT", 0, h).ok());
  char buf[8] = {};
  uint32_t done = 0;
  dos::Read(h, buf, sizeof buf, done);
  dos::Close(h);
  EXPECT_EQ(std::string(buf, done), "new");
}

// More directories than the tables hold open: the later ones work by host
// paths and behave the same.
TEST(DirTable, ManyDirectoriesBeyondTheHeldOnes) {
  TempDrives t("C");
  const int n = 80;
  for (int i = 0; i < n; ++i) {
    std::string d = "d" + std::to_string(i);
    dostest::MakeHostDir(t.HostPath('C', d));
    WriteHostFile(t.HostPath('C', d + "/lower.txt"), d);
  }
  for (int i = 0; i < n; ++i) {
    std::string d = "C:\\D" + std::to_string(i) + "\\";
    ASSERT_TRUE(DosOpens(d + "LOWER.TXT")) << d;
    ASSERT_TRUE(dos::Rename(d + "LOWER.TXT", d + "MOVED.TXT").ok()) << d;
    EXPECT_FALSE(DosOpens(d + "LOWER.TXT")) << d;
    EXPECT_TRUE(DosOpens(d + "MOVED.TXT")) << d;
    EXPECT_TRUE(HostExists(t.HostPath('C', "d" + std::to_string(i) + "/MOVED.TXT"))) << d;
  }
}

}  // namespace
