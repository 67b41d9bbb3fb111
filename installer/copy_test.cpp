#include "installer/copy.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "installer/install_testing.h"
#include "installer/runend.h"
#include "installer/screen.h"
#include "installer/screen_testing.h"
#include "installer/state.h"
#include "tui/region.h"

namespace installer {
namespace {

using dostest::HostExists;
using dostest::ReadHostFile;
using dostest::WriteHostFile;
using namespace testing;

constexpr const char* kInstalling = "Installing Corvaline v0.99 ...";
constexpr int kDriveC = 2, kDriveD = 3;

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// The installer's screen with the status of the installation; sources in
// C:\SRC, destinations on D:.
class Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    dostest::MakeHostDir(drives_.HostPath('C', "SRC"));
    con::testing::Reset(con::Mode::kFullScreen);
    ResetState();
    DrawStartScreen();
    ShowStatus(kInstalling);
  }

  std::string Source(const std::string& name, size_t size) {
    const std::string host = drives_.HostPath('C', "SRC/" + name);
    WriteHostFile(host, Bytes(size));
    dostest::SetHostMtime(host, kTextTime);
    return "C:\\SRC\\" + name;
  }

  // The copy step; a fatal stop is caught and given back.
  RunEnd Step(const std::string& source, const std::string& destination) {
    try {
      CopyFileStep(source, destination, "Readme File");
    } catch (const RunEnd& end) {
      return end;
    }
    return RunEnd{-1, false, {}};
  }

  dostest::TempDrives drives_{"C;D"};
};

void ExpectStop(const RunEnd& end, int number, StopPlace place) {
  EXPECT_TRUE(end.fatal);
  EXPECT_EQ(end.exitCode, number);
  EXPECT_EQ(end.place.segment, place.segment);
  EXPECT_EQ(end.place.offset, place.offset);
}

const Screen kCopyWindow = WithProgressWindow(StartScreen(kInstalling), 27, 53, "COPY", "Copying README FILE...");

// A read that fails (a read fault: critical 0Bh) stops at once; the window
// and the bar, not yet with a block, stay as they were.
TEST_F(Copy, FailingReadIsAFatalStop) {
  const std::string source = Source("READ.ME", 100000);
  dos::testing::FailNextIo(kDriveC, 1);
  ExpectStop(Step(source, "D:\\READ.ME"), 150 + dos::kReadFault, stops::kCopyRead);
  EXPECT_TRUE(tui::testing::ScreenIs(WithCopyBar(kCopyWindow, 0), kLegend));
}

TEST_F(Copy, FailingWriteIsAFatalStop) {
  const std::string source = Source("READ.ME", 100000);
  dos::testing::FailNextIo(kDriveD, 1);
  ExpectStop(Step(source, "D:\\READ.ME"), 150 + dos::kWriteFault, stops::kCopyWrite);
}

// The bar of a 100,000-byte file: blocks of 5000 bytes, so the first read
// of 16384 bytes fills blocks 1 to 3 and the seventh (1696 bytes) the rest.
TEST_F(Copy, BarOfA100000ByteFile) {
  DrawCopyBar();
  int next = DrawCopyBlocks(1, 16384, 100000);
  EXPECT_EQ(next, 4);
  EXPECT_TRUE(tui::testing::ScreenIs(WithCopyBar(StartScreen(kInstalling), 3, 'y'), kLegend));
  std::vector<int> nexts;
  for (int32_t copied : {32768, 49152, 65536, 81920, 98304, 100000}) {
    nexts.push_back(next = DrawCopyBlocks(next, copied, 100000));
  }
  EXPECT_EQ(nexts, std::vector<int>({7, 10, 14, 17, 20, 21}));
  EXPECT_TRUE(tui::testing::ScreenIs(WithCopyBar(StartScreen(kInstalling), 20, 'y'), kLegend));
}

// The same in a copy, with a disk that takes the first block only (a small
// file system behind a link; mounting it needs root): the second write
// puts nothing on the disk, error 101. The copy was written beside the
// file the link names, which stays as it was, and nothing of it is left.
TEST_F(Copy, FirstBlockOnADiskThatFillsUp) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string small = drives_.Root() + "/small";
  dostest::MakeHostDir(small);
  // A page for the old file, four for the first block.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=20k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteHostFile(small + "/READ.ME", "old");
  ASSERT_EQ(symlink((small + "/READ.ME").c_str(), drives_.HostPath('D', "READ.ME").c_str()), 0);
  const std::string source = Source("READ.ME", 100000);
  const RunEnd end = Step(source, "D:\\READ.ME");
  const std::string kept = ReadHostFile(small + "/READ.ME");
  const std::vector<std::string> left = dostest::ListHostDir(small);
  umount2(small.c_str(), MNT_DETACH);
  ExpectStop(end, kDiskFull, stops::kCopyShortWrite);
  EXPECT_EQ(kept, "old");
  EXPECT_EQ(left, std::vector<std::string>{"READ.ME"});
  EXPECT_TRUE(tui::testing::ScreenIs(WithCopyBar(kCopyWindow, 3), kLegend));
}

// Whole copies: the window closes, the bar stays full on row 25, the copy
// has its source's bytes and date. An existing destination is replaced.
TEST_F(Copy, CopiesOfEverySize) {
  WriteHostFile(drives_.HostPath('D', "OLD.TXT"), std::string(70000, 'x'));
  for (size_t size : {size_t{0}, size_t{19}, size_t{16384}, size_t{16385}, size_t{100000}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string source = Source("F" + std::to_string(size), size);
    const RunEnd end = Step(source, "D:\\OLD.TXT");
    EXPECT_EQ(end.exitCode, -1);  // no stop
    EXPECT_TRUE(tui::testing::ScreenIs(WithCopyBar(StartScreen(kInstalling), 20), kLegend));
    EXPECT_EQ(ReadHostFile(drives_.HostPath('D', "OLD.TXT")), Bytes(size));
    EXPECT_EQ(HostMtime(drives_.HostPath('D', "OLD.TXT")), kTextTime);
  }
}

struct FailureCase {
  const char* what;
  const char* drives;
  bool readOnlyDestination;
  bool sourceThere;
  uint8_t code;
  bool outOfSpace;
  uint64_t shownMs;  // the notice of a source that cannot be opened
};

// The failures that the copy reports and the installation goes past: the
// destination is neither created nor changed.
TEST_F(Copy, FailuresThatAreNotFatal) {
  const std::vector<FailureCase> cases = {
      {"the source is missing", "C;D", false, false, kNoSourceOrSpace, false, 2000},
      {"3 free kilobytes for 2048 bytes", "C;D,free=3072", false, true, kNoSourceOrSpace, true, 0},
      {"a drive that is not there", "C", false, true, kNoSourceOrSpace, true, 0},
      {"a read-only destination", "C;D", true, true, kNoDestination, false, 0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    dostest::TempDrives drives(c.drives);
    dostest::MakeHostDir(drives.HostPath('C', "SRC"));
    if (c.sourceThere) WriteHostFile(drives.HostPath('C', "SRC/READ.ME"), Bytes(2048));
    if (c.readOnlyDestination) {
      WriteHostFile(drives.HostPath('D', "READ.ME"), "kept");
      chmod(drives.HostPath('D', "READ.ME").c_str(), 0444);
    }
    const uint64_t before = con::testing::Now();
    bool outOfSpace = !c.outOfSpace;
    EXPECT_EQ(CopyWithProgress("C:\\SRC\\READ.ME", "D:\\READ.ME", true, outOfSpace), c.code);
    EXPECT_EQ(outOfSpace, c.outOfSpace);
    EXPECT_EQ(con::testing::Now() - before, c.shownMs);
    if (c.readOnlyDestination) {
      EXPECT_EQ(ReadHostFile(drives.HostPath('D', "READ.ME")), "kept");
    } else {
      EXPECT_FALSE(HostExists(drives.HostPath('D', "READ.ME")));
    }
    // Nothing drawn: the installer's screen as it was.
    EXPECT_TRUE(tui::testing::ScreenIs(StartScreen(kInstalling), kLegend));
  }
}

TEST_F(Copy, FourFreeKilobytesAreEnoughFor2048Bytes) {
  dostest::TempDrives drives("C;D,free=4096");
  dostest::MakeHostDir(drives.HostPath('C', "SRC"));
  WriteHostFile(drives.HostPath('C', "SRC/READ.ME"), Bytes(2048));
  bool outOfSpace = true;
  EXPECT_EQ(CopyWithProgress("C:\\SRC\\READ.ME", "D:\\READ.ME", true, outOfSpace), kCopied);
  EXPECT_FALSE(outOfSpace);
  EXPECT_EQ(ReadHostFile(drives.HostPath('D', "READ.ME")), Bytes(2048));
}

// The date and time follow the source; when the source cannot be read the
// destination keeps its own.
TEST_F(Copy, DateAndTime) {
  const std::string source = Source("A.TXT", 10);
  WriteHostFile(drives_.HostPath('D', "A.TXT"), "x");
  dostest::SetHostMtime(drives_.HostPath('D', "A.TXT"), kArchiveTime);
  CopyDateTime("C:\\SRC\\NONE.TXT", "D:\\A.TXT");
  EXPECT_EQ(HostMtime(drives_.HostPath('D', "A.TXT")), kArchiveTime);
  CopyDateTime(source, "D:\\A.TXT");
  EXPECT_EQ(HostMtime(drives_.HostPath('D', "A.TXT")), kTextTime);
}

}  // namespace
}  // namespace installer
