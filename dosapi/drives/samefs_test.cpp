// The move across two drives of one host file system by one rename: what it
// leaves is what the copy and the delete leave (free= budgets included),
// and another program's file that takes the name at the last moment is a
// clash, never written over.
#include "dosapi/drives/samefs.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/fileserv.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

std::string Z(const std::string& path) { return path + '\0'; }

// The move as the mover makes it: the copy or the rename, then the delete
// where the file was copied.
int16_t Move(const std::string& from, const std::string& to, bool over) {
  bool renamed = false;
  const int16_t r = files::CopyOrRename(Z(from), Z(to), over, renamed);
  if (r == 0 && !renamed && !dos::Delete(from).ok()) return 99;
  return r;
}

struct Free {
  uint16_t c = 0, d = 0;
  bool operator==(const Free&) const = default;
};
Free FreeClusters() { return {dos::GetDiskFree(3).freeClusters, dos::GetDiskFree(4).freeClusters}; }

// A move over a file, by the rename and by the copy alike, puts the new
// file under the old one's name in one exchange of the two: in the layer's
// own view the name stays taken, without a new reading of the directory.
TEST(RenameAcross, AFileWrittenOverKeepsItsNameInTheLayersView) {
  for (const bool copying : {false, true}) {
    SCOPED_TRACE(copying ? "copy" : "rename");
    dos::testing::CopyAcrossDrivesAlways(copying);
    TempDrives t("C;D");
    // Names in lower case, which only the directory's table finds.
    WriteHostFile(t.HostPath('C', "a.txt"), "new");
    WriteHostFile(t.HostPath('D', "a.txt"), "old");
    WriteHostFile(t.HostPath('D', "b.txt"), "b");
    ASSERT_EQ(dostest::ScanNames("D:\\*.*"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    ASSERT_TRUE(dostest::DosOpens("C:\\A.TXT"));
    const long renames = dos::testing::RenamesAcrossDrives();
    EXPECT_EQ(Move("C:\\A.TXT", "D:\\A.TXT", true), 0);
    EXPECT_EQ(dos::testing::RenamesAcrossDrives(), renames + (copying ? 0 : 1));
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "a.txt")), "new");
    const long builds = dos::testing::TableBuilds();
    EXPECT_TRUE(dostest::DosOpens("D:\\A.TXT"));
    EXPECT_EQ(dostest::ScanNames("D:\\*.*"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_FALSE(dostest::DosOpens("C:\\A.TXT"));
    EXPECT_EQ(dos::testing::TableBuilds(), builds);
  }
  dos::testing::CopyAcrossDrivesAlways(false);
}

// What DOS shows of the two drives' free space after moves onto a free=
// drive from another one: a new name, over a file of one link (its space
// comes back) and over one of two (nothing comes back), and a file that
// fits only in the old one's place.
TEST(RenameAcross, FreeBudgetsEndAsAfterTheCopyAndTheDelete) {
  struct Case {
    const char* what;
    size_t size, oldSize;
    bool oldHasTwoLinks;
  } cases[] = {
      {"a new name", 3000, 0, false},
      {"over a file of one link", 3000, 1500, false},
      {"over a file of two links", 3000, 1500, true},
      {"only in the old one's place", 7000, 4000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Free after[2];
    long renames[2] = {0, 0};
    for (int copying = 0; copying < 2; ++copying) {
      TempDrives t("C,free=20000;D,free=6000");
      dos::testing::CopyAcrossDrivesAlways(copying == 1);
      WriteHostFile(t.HostPath('C', "A.DAT"), std::string(c.size, 'n'));
      if (c.oldSize) {
        WriteHostFile(t.HostPath('D', "A.DAT"), std::string(c.oldSize, 'o'));
        if (c.oldHasTwoLinks) {
          ASSERT_EQ(link(t.HostPath('D', "A.DAT").c_str(), t.HostPath('D', "B.DAT").c_str()), 0);
        }
      }
      const Free before = FreeClusters();
      const long renamesBefore = dos::testing::RenamesAcrossDrives();
      EXPECT_EQ(Move("C:\\A.DAT", "D:\\A.DAT", c.oldSize != 0), 0);
      renames[copying] = dos::testing::RenamesAcrossDrives() - renamesBefore;
      after[copying] = FreeClusters();
      EXPECT_NE(after[copying], before);
      EXPECT_EQ(ReadHostFile(t.HostPath('D', "A.DAT")), std::string(c.size, 'n'));
      EXPECT_FALSE(HostExists(t.HostPath('C', "A.DAT")));
      if (c.oldHasTwoLinks) {
        EXPECT_EQ(ReadHostFile(t.HostPath('D', "B.DAT")), std::string(c.oldSize, 'o'));
      }
      dos::testing::CopyAcrossDrivesAlways(false);
    }
    EXPECT_EQ(renames[0], 1);
    EXPECT_EQ(renames[1], 0);
    EXPECT_EQ(after[0], after[1]);
  }
}

// Where the host refuses a rename that cannot replace, or an exchange
// (as NFS does), the copy moves the file; nothing of it is learnt for
// later files, which move by rename again once the host allows it.
TEST(RenameAcross, AHostThatRefusesTheRenameGetsTheCopy) {
  TempDrives t("C;D");
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over a file" : "to a free name");
    WriteHostFile(t.HostPath('C', "A.TXT"), "first");
    WriteHostFile(t.HostPath('C', "B.TXT"), "second");
    if (over) {
      WriteHostFile(t.HostPath('D', "A.TXT"), "old a");
      WriteHostFile(t.HostPath('D', "B.TXT"), "old b");
    }
    const long before = dos::testing::RenamesAcrossDrives();
    dos::testing::RefuseNoReplace(true, false);
    EXPECT_EQ(Move("C:\\A.TXT", "D:\\A.TXT", over), 0);
    dos::testing::RefuseNoReplace(false, false);
    EXPECT_EQ(dos::testing::RenamesAcrossDrives(), before);
    EXPECT_EQ(Move("C:\\B.TXT", "D:\\B.TXT", over), 0);
    EXPECT_EQ(dos::testing::RenamesAcrossDrives(), before + 1);
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "A.TXT")), "first");
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "B.TXT")), "second");
    EXPECT_FALSE(HostExists(t.HostPath('C', "A.TXT")));
    EXPECT_FALSE(HostExists(t.HostPath('C', "B.TXT")));
    ASSERT_EQ(unlink(t.HostPath('D', "A.TXT").c_str()), 0);
    ASSERT_EQ(unlink(t.HostPath('D', "B.TXT").c_str()), 0);
  }
}

// The other program of the race tests: what it does just before the host
// call that puts the file under its destination name.
enum class Race { kNone, kMakesExact, kMakesOtherCase, kPutsItsOwnOver };
Race race = Race::kNone;
std::string destination;  // the host directory it races in
int raced = 0;

void Theirs(const std::string& dirHost, const std::string& name) {
  if (race == Race::kNone || dirHost != destination) return;
  ++raced;
  std::string lower = name;
  for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  switch (race) {
    case Race::kMakesExact:
      WriteHostFile(dirHost + "/" + name, "theirs");
      break;
    case Race::kMakesOtherCase:
      WriteHostFile(dirHost + "/" + lower, "theirs");
      break;
    case Race::kPutsItsOwnOver:
      // Their new file takes the name in one step, as a save does.
      WriteHostFile(dirHost + "/theirs.tmp", "theirs");
      rename((dirHost + "/theirs.tmp").c_str(), (dirHost + "/" + name).c_str());
      break;
    case Race::kNone:
      break;
  }
  race = Race::kNone;  // once
}

class RenameAcrossRace : public ::testing::Test {
 protected:
  void SetUp() override { dos::testing::SetEntryRace(&Theirs); }
  void TearDown() override {
    dos::testing::SetEntryRace(nullptr);
    dos::testing::CopyAcrossDrivesAlways(false);
    race = Race::kNone;
  }
};

// A file that another program puts under the destination name after the
// move decided (a new name seen free, or the file the clash was settled
// on replaced by one of theirs) is a clash for the question: theirs stays
// as they made it, ours stays at its source, whole. The rename and the
// copy answer alike.
TEST_F(RenameAcrossRace, AFileThatCameAtTheLastMomentIsAClash) {
  struct Case {
    const char* what;
    Race race;
    bool over;
    const char* theirName;
  } cases[] = {
      {"a free name taken in the same spelling", Race::kMakesExact, false, "A.TXT"},
      {"a free name taken in another case", Race::kMakesOtherCase, false, "a.txt"},
      {"the settled file replaced by theirs", Race::kPutsItsOwnOver, true, "A.TXT"},
  };
  for (const Case& c : cases) {
    for (int copying = 0; copying < 2; ++copying) {
      SCOPED_TRACE(std::string(c.what) + (copying ? ", copy" : ", rename"));
      TempDrives t("C;D,free=100000");
      dostest::MakeHostDir(t.HostPath('D', "DST"));
      destination = t.HostPath('D', "DST");
      dos::testing::CopyAcrossDrivesAlways(copying == 1);
      WriteHostFile(t.HostPath('C', "A.TXT"), "ours");
      if (c.over) WriteHostFile(t.HostPath('D', "DST/A.TXT"), "old, settled");
      const Free before = FreeClusters();
      const long renames = dos::testing::RenamesAcrossDrives();
      race = c.race;
      raced = 0;
      bool renamed = true;
      EXPECT_EQ(files::CopyOrRename(Z("C:\\A.TXT"), Z("D:\\DST\\A.TXT"), c.over, renamed), files::kCopyClash);
      EXPECT_EQ(raced, 1);
      EXPECT_FALSE(renamed);
      EXPECT_EQ(ReadHostFile(t.HostPath('D', std::string("DST/") + c.theirName)), "theirs");
      EXPECT_EQ(ReadHostFile(t.HostPath('C', "A.TXT")), "ours");
      EXPECT_EQ(dostest::ListHostDir(t.HostPath('D', "DST")), std::vector<std::string>{c.theirName});
      EXPECT_EQ(dostest::ListHostDir(t.Host('C')), std::vector<std::string>{"A.TXT"});
      EXPECT_EQ(dos::testing::RenamesAcrossDrives(), renames);
      EXPECT_EQ(FreeClusters(), before);
      // Asked again, the answer to write over theirs moves ours there.
      EXPECT_EQ(Move("C:\\A.TXT", "D:\\DST\\A.TXT", true), 0);
      EXPECT_EQ(dostest::ListHostDir(t.HostPath('D', "DST")), std::vector<std::string>{c.theirName});
      EXPECT_EQ(ReadHostFile(t.HostPath('D', std::string("DST/") + c.theirName)), "ours");
      EXPECT_FALSE(HostExists(t.HostPath('C', "A.TXT")));
      dos::testing::CopyAcrossDrivesAlways(false);
    }
  }
}

}  // namespace
