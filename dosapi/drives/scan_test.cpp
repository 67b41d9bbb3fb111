/*
 * Runs directory scans over a temporary host directory and checks which DOS names come back, in
 * what order, and with which error codes and details. Scan drives a whole search and keeps the
 * names; tests that change files or read details between steps hold their own record and call
 * FindFirst and FindNext by hand. Some tests also compare counters of table builds or entry looks,
 * since a scan can return the right names and still do needless work. The last group back-dates
 * the directories first, so that their listing can stand without a look at each entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::MakeHostDir;
using dostest::TempDrives;
using dostest::WriteHostFile;

// Runs a search to its end and returns the names in the order found. `first` receives the code of
// FindFirst alone, so without it a search that failed and one that found nothing look the same.
std::vector<std::string> Scan(const std::string& mask, uint16_t attr, uint16_t* first = nullptr) {
  std::vector<std::string> names;
  dos::SearchRecord rec;
  dos::Result r = dos::FindFirst(mask, attr, rec);
  if (first) *first = r.code;
  while (r.ok()) {
    names.emplace_back(rec.name);
    r = dos::FindNext(rec);
  }
  return names;
}

// Several host names differ from their DOS form: lower case, too long for 8.3, or with a leading
// dot, which makes HIDDEN~1 a hidden entry. c.dat is read-only to show that this bit keeps nothing
// out of a scan.
class Scans : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"b.txt", "A.TXT", "c.dat", "Long File Name.txt", ".hidden"}) {
      WriteHostFile(t.HostPath('C', f), f);
    }
    MakeHostDir(t.HostPath('C', "sub"));
    WriteHostFile(t.HostPath('C', "sub/x.txt"), "x");
    chmod(t.HostPath('C', "c.dat").c_str(), 0444);
  }
  TempDrives t{"C"};
};

// The attribute is an upper limit: 0x02 adds HIDDEN~1 to the plain files rather than selecting
// hidden ones alone. In 0x3F the volume bit comes with others, so the scan is an ordinary one,
// while 0x08 by itself finds nothing. A name without wildcards passes the same filter, which is
// why SUB needs 0x10.
TEST_F(Scans, AttributeMasksAndOrder) {
  struct Case {
    const char* mask;
    uint16_t attr;
    std::vector<std::string> found;
  } cases[] = {
      {"*.*", 0x00, {"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT"}},
      {"*.*", 0x01, {"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT"}},
      {"*.*", 0x02, {"A.TXT", "B.TXT", "C.DAT", "HIDDEN~1", "LONGFI~1.TXT"}},
      {"*.*", 0x10, {"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT", "SUB"}},
      {"*.*", 0x3F, {"A.TXT", "B.TXT", "C.DAT", "HIDDEN~1", "LONGFI~1.TXT", "SUB"}},
      {"SUB\\*.*", 0x10, {".", "..", "X.TXT"}},
      {"SUB\\*.*", 0x00, {"X.TXT"}},
      {"*.TXT", 0x00, {"A.TXT", "B.TXT", "LONGFI~1.TXT"}},
      {"SUB", 0x00, {}},
      {"SUB", 0x10, {"SUB"}},
      {"hidden~1", 0x00, {}},
      {"hidden~1", 0x02, {"HIDDEN~1"}},
      {"*.*", 0x08, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.mask, c.attr), c.found) << c.mask << " " << c.attr;
}

// Each search must fail at its first step: 18 when nothing matches or the path ends without a
// name, 3 when the directory part is missing, is a file or holds a wildcard, 2 when the name is
// ill-formed, 15 for an unmapped drive.
TEST_F(Scans, ErrorCodes) {
  struct Case {
    const char* mask;
    uint16_t code;
  } cases[] = {
      {"*.XYZ", 18}, {"NONE.TXT", 18}, {"NODIR\\*.*", 3}, {"A.TXT\\*.*", 3}, {"*.*.*", 2},
      {".X", 2},     {"C:\\", 18},     {"SUB\\", 18},     {"S*\\*.*", 3},    {"Q:*.*", 15},
  };
  for (const Case& c : cases) {
    uint16_t code = 0;
    EXPECT_TRUE(Scan(c.mask, 0x10, &code).empty()) << c.mask;
    EXPECT_EQ(code, c.code) << c.mask;
  }
}

// Each record carries its own scan state, so running `outer` to its end must not move `inner`. The
// size of 70000 does not fit in 16 bits, so a truncated size would show.
TEST_F(Scans, RecordFieldsAndTwoScansAtOnce) {
  WriteHostFile(t.HostPath('C', "sub/big.bin"), std::string(70000, 'x'));
  dostest::SetHostMtime(t.HostPath('C', "sub/big.bin"), 0);  // before 1980: clamped
  dos::SearchRecord outer, inner;
  ASSERT_TRUE(dos::FindFirst("C:\\SUB\\B*.*", 0, outer).ok());
  ASSERT_TRUE(dos::FindFirst("C:\\*.TXT", 0, inner).ok());
  EXPECT_STREQ(outer.name, "BIG.BIN");
  // `found` refers to `outer` itself, so its fields are checked before the next step on that
  // record.
  const dos::SearchRecord& found = dos::FoundDetails(outer);
  EXPECT_EQ(found.size, 70000u);
  EXPECT_EQ(found.attribute, dos::kAttrArchive);
  EXPECT_EQ(found.date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(found.time, 0);
  EXPECT_STREQ(inner.name, "A.TXT");
  EXPECT_EQ(dos::FindNext(outer).code, dos::kNoMoreFiles);
  EXPECT_TRUE(dos::FindNext(inner).ok());
  EXPECT_STREQ(inner.name, "B.TXT");
}

TEST_F(Scans, ChangesBetweenStepsNeverDisturbTheScan) {
  dos::SearchRecord rec;
  ASSERT_TRUE(dos::FindFirst("C:\\*.*", 0, rec).ok());
  EXPECT_STREQ(rec.name, "A.TXT");
  // Move the found file away, delete a later one, add a new one.
  ASSERT_TRUE(dos::Rename("C:\\A.TXT", "C:\\SUB\\A.TXT").ok());
  ASSERT_TRUE(dos::Delete("C:\\B.TXT").ok());
  dos::Handle h;
  // AA.TXT sorts between A.TXT and C.DAT, but the snapshot was taken by FindFirst, so the running
  // scan must not report it.
  ASSERT_TRUE(dos::Create("C:\\AA.TXT", 0, h).ok());
  dos::Close(h);
  std::vector<std::string> rest;
  while (dos::FindNext(rec).ok()) rest.emplace_back(rec.name);
  EXPECT_EQ(rest, (std::vector<std::string>{"C.DAT", "LONGFI~1.TXT"}));
}

// A scan after our own changes lists the directory as they left it, from
// the kept table rather than a new reading.
TEST_F(Scans, AScanAfterOurOwnChangesSeesThem) {
  ASSERT_EQ(Scan("C:\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT"}));
  ASSERT_TRUE(dos::Rename("C:\\A.TXT", "C:\\ZZ.TXT").ok());
  ASSERT_TRUE(dos::Delete("C:\\B.TXT").ok());
  ASSERT_TRUE(dos::Rename("C:\\SUB\\X.TXT", "C:\\X.TXT").ok());
  // Counted after the changes, so that neither the scans of the root and SUB nor the create below
  // may cause a new reading.
  long builds = dos::testing::TableBuilds();
  ASSERT_EQ(Scan("C:\\*.*", 0), (std::vector<std::string>{"C.DAT", "LONGFI~1.TXT", "X.TXT", "ZZ.TXT"}));
  dos::Handle h;
  ASSERT_TRUE(dos::Create("C:\\NEW.TXT", 0, h).ok());
  dos::Close(h);
  EXPECT_EQ(Scan("C:\\*.*", 0), (std::vector<std::string>{"C.DAT", "LONGFI~1.TXT", "NEW.TXT", "X.TXT", "ZZ.TXT"}));
  EXPECT_EQ(Scan("C:\\SUB\\*.*", 0), std::vector<std::string>{});
  EXPECT_EQ(dos::testing::TableBuilds(), builds);
}

// A directory nobody has changed for a while: its reading alone tells
// which entries a scan admits.
class SettledScans : public Scans {
 protected:
  // The files have to exist before the times are set, because creating an entry updates the
  // modification time of its directory.
  void SetUp() override {
    Scans::SetUp();
    dostest::SetHostMtime(t.HostPath('C', "sub"), 1'000'000'000);
    dostest::SetHostMtime(t.Host('C'), 1'000'000'000);
  }
};

TEST_F(SettledScans, NamesAloneNeedNoLookAtTheEntries) {
  // The counter runs for the whole process, so only its difference from here on means anything.
  long looks = dos::testing::EntryLooks();
  EXPECT_EQ(Scan("C:\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT"}));
  EXPECT_EQ(Scan("C:\\*.*", 0x10), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "LONGFI~1.TXT", "SUB"}));
  EXPECT_EQ(dos::testing::EntryLooks(), looks);
}

TEST_F(SettledScans, DetailsAreReadWhenAskedForAndAsTheyAreThen) {
  WriteHostFile(t.HostPath('C', "b.txt"), std::string(300, 'b'));
  dostest::SetHostMtime(t.Host('C'), 1'000'000'000);
  dos::SearchRecord rec;
  ASSERT_TRUE(dos::FindFirst("C:\\*.*", 0x10, rec).ok());
  ASSERT_TRUE(dos::FindNext(rec).ok());
  ASSERT_STREQ(rec.name, "B.TXT");
  // Changed after the step that found B.TXT but before its details are asked for, so the read-only
  // bit below shows that the look happens at the request.
  chmod(t.HostPath('C', "b.txt").c_str(), 0444);
  long looks = dos::testing::EntryLooks();
  EXPECT_EQ(dos::FoundDetails(rec).size, 300u);
  EXPECT_EQ(dos::FoundDetails(rec).attribute, dos::kAttrArchive | dos::kAttrReadOnly);
  EXPECT_EQ(dos::testing::EntryLooks(), looks + 1);  // once per entry
  ASSERT_TRUE(dos::FindNext(rec).ok());
  ASSERT_STREQ(rec.name, "C.DAT");
  EXPECT_EQ(dos::FoundDetails(rec).attribute, dos::kAttrArchive | dos::kAttrReadOnly);
  ASSERT_TRUE(dos::FindNext(rec).ok());
  ASSERT_TRUE(dos::FindNext(rec).ok());
  ASSERT_STREQ(rec.name, "SUB");
  EXPECT_EQ(dos::FoundDetails(rec).attribute, dos::kAttrDirectory);
  EXPECT_EQ(dos::FoundDetails(rec).size, 0u);
  // The end of the scan leaves the last entry in the record, read.
  EXPECT_EQ(dos::FindNext(rec).code, dos::kNoMoreFiles);
  EXPECT_STREQ(rec.name, "SUB");
  EXPECT_EQ(dos::FoundDetails(rec).attribute, dos::kAttrDirectory);
}

TEST_F(SettledScans, EntriesRemovedByAnotherProgramAreSkipped) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*between)();
  } cases[] = {
      // Made known, as another program's change that came first is.
      {"known to come first", [] { dos::testing::NoteOutsideChange(); }},
      // At once, but the user's key may have followed the change.
      {"after a key",
       [] {
         con::testing::Reset(con::Mode::kLines);
         con::testing::SetInput("x");
         con::ReadKey();
       }},
  };
  for (const Case& c : cases) {
    // The round before removed b.txt, so it is put back, and the directory's time is set back once
    // more because that changed it.
    WriteHostFile(t.HostPath('C', "b.txt"), "b");
    dostest::SetHostMtime(t.Host('C'), 1'000'000'000);
    dos::SearchRecord rec;
    ASSERT_TRUE(dos::FindFirst("C:\\*.*", 0, rec).ok());
    ASSERT_STREQ(rec.name, "A.TXT");
    // Removed on the host directly, so the layer's own table is not told. The next step must look
    // at the entry itself to find it gone.
    ASSERT_EQ(unlink(t.HostPath('C', "b.txt").c_str()), 0);
    c.between();
    ASSERT_TRUE(dos::FindNext(rec).ok()) << c.what;
    EXPECT_STREQ(rec.name, "C.DAT") << c.what;
  }
}

}  // namespace
