// Critical errors: write-protected drives, drives that are not ready, and
// I/O faults, delivered to the handler and as their own kind of result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dosapi/console/signals.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/fileserv.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

// The codes the handler got, in order of delivery. A test that makes several calls clears it
// before each one whose codes it checks alone.
std::vector<uint16_t> seen;
void Record(uint16_t code) { seen.push_back(code); }

struct Thrown {
  uint16_t code;
};
// A handler that never returns to the service: the exception unwinds through whatever call met the
// fault, here a copy in progress.
void Throw(uint16_t code) { throw Thrown{code}; }

// C: can be written and D: is read-only. D:'s entries are made on the host side, because the DOS
// services would refuse to make them there. The handler is global to the process, so TearDown
// takes it away again.
class Critical : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    dos::SetCriticalHandler(Record);
    WriteHostFile(t.HostPath('D', "FILE.TXT"), "keep");
    dostest::MakeHostDir(t.HostPath('D', "DIR"));
    WriteHostFile(t.HostPath('C', "SRC.TXT"), std::string(300000, 's'));
  }
  void TearDown() override { dos::SetCriticalHandler(nullptr); }
  TempDrives t{"C;D,ro"};
};

TEST_F(Critical, EveryChangeOnAReadOnlyDriveIsWriteProtect) {
  // Each row pairs a name for the failure message with a call that returns its first failing
  // result, so one loop can hold them all to the same three expectations.
  const std::vector<std::pair<const char*, std::function<dos::Result()>>> calls = {
      {"create",
       [] {
         dos::Handle h;
         return dos::Create("D:\\NEW.TXT", 0, h);
       }},
      {"create over",
       [] {
         dos::Handle h;
         return dos::Create("D:\\FILE.TXT", 0, h);
       }},
      {"delete", [] { return dos::Delete("D:\\FILE.TXT"); }},
      {"rename", [] { return dos::Rename("D:\\FILE.TXT", "D:\\X.TXT"); }},
      {"mkdir", [] { return dos::MakeDir("D:\\NEWDIR"); }},
      {"rmdir", [] { return dos::RemoveDir("D:\\DIR"); }},
      {"setattr", [] { return dos::SetAttributes("D:\\FILE.TXT", 1); }},
      {"write",
       [] {
         dos::Handle h;
         // If Open already refuses, its result is returned as it stands; the row therefore passes
         // whether the refusal comes at the open or at the write, as long as it comes once.
         dos::Result r = dos::Open("D:\\FILE.TXT", dos::kOpenReadWrite, h);
         if (!r.ok()) return r;
         uint32_t done;
         r = dos::Write(h, "x", 1, done);
         dos::Close(h);
         return r;
       }},
      {"set time",
       [] {
         dos::Handle h;
         dos::Result r = dos::Open("D:\\FILE.TXT", dos::kOpenRead, h);
         if (!r.ok()) return r;
         // 0x21 is the packed date 1980-01-01: year offset 0, month 1 shifted left by 5 (32), plus
         // day 1.
         r = dos::SetFileDateTime(h, 0, 0x21);
         dos::Close(h);
         return r;
       }},
  };
  for (const auto& [what, call] : calls) {
    seen.clear();
    dos::Result r = call();
    EXPECT_TRUE(r.critical()) << what;
    EXPECT_EQ(r.code, dos::kWriteProtect) << what;
    // Exactly one entry: the handler must hear of a refusal once, not again from a later step of
    // the same call.
    EXPECT_EQ(seen, std::vector<uint16_t>{dos::kWriteProtect}) << what;
  }
  EXPECT_EQ(dostest::ListHostDir(t.Host('D')), (std::vector<std::string>{"DIR", "FILE.TXT"}));
  EXPECT_EQ(ReadHostFile(t.HostPath('D', "FILE.TXT")), "keep");
  // Reading a write-protected drive is fine.
  seen.clear();
  // Adding '\0' to a std::string makes the NUL part of its length; the path ends there, as an
  // ASCIZ string does.
  EXPECT_EQ(files::CopyFile(std::string("D:\\FILE.TXT") + '\0', std::string("C:\\COPY.TXT") + '\0'), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Critical, IoFaultsOfTheSeam) {
  dos::Handle h;
  ASSERT_TRUE(dos::Open("C:\\SRC.TXT", dos::kOpenReadWrite, h).ok());
  // Drive 2 is C:. The count of 2 is shared by reads and writes: the read below uses one, the
  // write the other, and the third call goes through.
  dos::testing::FailNextIo(2, 2);
  char buf[10];
  uint32_t done;
  dos::Result r = dos::Read(h, buf, sizeof buf, done);
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kReadFault);
  r = dos::Write(h, buf, 1, done);
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kWriteFault);
  EXPECT_TRUE(dos::Read(h, buf, sizeof buf, done).ok());  // the seam is used up
  dos::Close(h);
  EXPECT_EQ(seen, (std::vector<uint16_t>{dos::kReadFault, dos::kWriteFault}));
}

TEST_F(Critical, WithoutHandlerTheResultStillTellsTheKind) {
  dos::SetCriticalHandler(nullptr);
  dos::testing::SetDriveNotReady(2, true);
  dos::Handle h;
  dos::Result r = dos::Open("C:\\SRC.TXT", dos::kOpenRead, h);
  EXPECT_TRUE(r.critical());
  EXPECT_FALSE(r.error());
  EXPECT_EQ(r.code, dos::kDriveNotReady);
  // GetDiskFree counts from 1 for A:, with 0 as the current drive, while the seam counts from 0;
  // so 3 here is the same C: that was made not ready as drive 2.
  EXPECT_EQ(dos::GetDiskFree(3).sectorsPerCluster, 0xFFFF);
  dos::testing::SetDriveNotReady(2, false);
  EXPECT_TRUE(dos::Open("C:\\SRC.TXT", dos::kOpenRead, h).ok());
  dos::Close(h);
}

TEST_F(Critical, CopyAbandonedByTheHandlerLeavesNoFileAfterCleanup) {
  // These drives take the place of the fixture's for this test, so the source file is written
  // again through w.
  TempDrives w("C;E");
  WriteHostFile(w.HostPath('C', "SRC.TXT"), std::string(300000, 's'));
  dos::SetCriticalHandler(Throw);
  dos::testing::FailNextIo(4, 1);  // the first write on E:
  // A start value that is no critical code used here. Zero would not do, since 0 is kWriteProtect.
  uint16_t code = 0xFF;
  try {
    files::CopyFile(std::string("C:\\SRC.TXT") + '\0', std::string("E:\\DST.TXT") + '\0');
  } catch (const Thrown& e) {
    code = e.code;
  }
  EXPECT_EQ(code, dos::kWriteFault);
  // The copy was never under its name, nor under another.
  EXPECT_EQ(dostest::ListHostDir(w.Host('E')), std::vector<std::string>{});
  dos::RemovePartialFileNow();  // what a fatal signal or the end of the run does
  EXPECT_EQ(dostest::ListHostDir(w.Host('E')), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile(w.HostPath('C', "SRC.TXT")).size(), 300000u);

  // A copy that ends, well or not, leaves nothing recorded.
  dos::SetCriticalHandler(Record);
  dos::testing::FailNextIo(4, 1);
  // This time the handler returns, so the copy itself has to clean up and report that it is
  // incomplete.
  EXPECT_EQ(files::CopyFile(std::string("C:\\SRC.TXT") + '\0', std::string("E:\\DST.TXT") + '\0'),
            files::kCopyIncomplete);
  dos::RemovePartialFileNow();
  EXPECT_EQ(dostest::ListHostDir(w.Host('E')), std::vector<std::string>{});
  // The single fault is used up, so the same copy now succeeds. The cleanup after it must not take
  // the finished file for a partial one, which the size check at the end proves.
  EXPECT_EQ(files::CopyFile(std::string("C:\\SRC.TXT") + '\0', std::string("E:\\DST.TXT") + '\0'), 0);
  dos::RemovePartialFileNow();
  EXPECT_EQ(ReadHostFile(w.HostPath('E', "DST.TXT")).size(), 300000u);
}

TEST_F(Critical, FileServicesTurnRefusalsIntoResults) {
  dos::testing::SetDriveNotReady(3, true);
  EXPECT_EQ(files::FileExists(std::string("D:\\FILE.TXT") + '\0'), 0);
  EXPECT_EQ(files::DirExists(std::string("D:\\DIR") + '\0'), 0);
  // Without this the loop below would pass on an empty list. How many times the handler is called
  // is left open; only the code is fixed.
  ASSERT_FALSE(seen.empty());
  for (uint16_t code : seen) EXPECT_EQ(code, dos::kDriveNotReady);
  EXPECT_EQ(dos::CurrentDrive(), 2);  // the handler returned, so DirExists went on
  dos::testing::SetDriveNotReady(3, false);
}

}  // namespace

namespace {

// The copy runs in a child process. Exit code 0 can come only from the handler, because a copy
// that returns reaches exit(3). std::exit does not unwind the stack, so destructors of the copy's
// local objects cannot do the cleanup here, unlike in the test that throws.
TEST(CriticalDeathTest, AnAbandonedCopyLeavesNoFileWhenTheRunEnds) {
  dostest::TempDrives w("C;E");
  WriteHostFile(w.HostPath('C', "SRC.TXT"), std::string(300000, 's'));
  // The handler ends the run the way the mover's does, from inside the copy.
  EXPECT_EXIT(
      {
        dos::SetCriticalHandler([](uint16_t) { std::exit(0); });
        dos::testing::FailNextIo(4, 1);
        files::CopyFile(std::string("C:\\SRC.TXT") + '\0', std::string("E:\\DST.TXT") + '\0');
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  // Checked in the parent, on the host directory that both processes see.
  EXPECT_FALSE(HostExists(w.HostPath('E', "DST.TXT")));
}

}  // namespace
