#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::TempDrives;

uint64_t FreeBytes(int drive) {
  dos::DiskFree f = dos::GetDiskFree(drive);
  return uint64_t{f.sectorsPerCluster} * f.bytesPerSector * f.freeClusters;
}

TEST(Space, FreeOptionLimitsWritesAndDeletesGiveBack) {
  TempDrives t("C;E,free=4096");
  dos::DiskFree f = dos::GetDiskFree(5);
  EXPECT_EQ(f.sectorsPerCluster, 1);
  EXPECT_EQ(f.bytesPerSector, 512);
  EXPECT_EQ(f.freeClusters, 8);
  dos::Handle h;
  ASSERT_TRUE(dos::Create("E:\\A.BIN", 0, h).ok());
  std::string block(3000, 'a');
  uint32_t done = 0;
  ASSERT_TRUE(dos::Write(h, block.data(), 3000, done).ok());
  EXPECT_EQ(done, 3000u);
  EXPECT_EQ(FreeBytes(5), 1024u);  // 1096 left, in whole clusters
  ASSERT_TRUE(dos::Write(h, block.data(), 3000, done).ok());
  EXPECT_EQ(done, 1096u);  // the disk is full: a short write
  uint32_t pos;
  ASSERT_TRUE(dos::Seek(h, 0, 0, pos).ok());
  ASSERT_TRUE(dos::Write(h, block.data(), 3000, done).ok());  // rewriting takes nothing
  EXPECT_EQ(done, 3000u);
  dos::Close(h);
  EXPECT_EQ(FreeBytes(5), 0u);
  ASSERT_TRUE(dos::Delete("E:\\A.BIN").ok());
  EXPECT_EQ(FreeBytes(5), 4096u);
  // Emptying by create gives back too.
  ASSERT_TRUE(dos::Create("E:\\B.BIN", 0, h).ok());
  ASSERT_TRUE(dos::Write(h, block.data(), 2048, done).ok());
  dos::Close(h);
  ASSERT_TRUE(dos::Create("E:\\B.BIN", 0, h).ok());
  dos::Close(h);
  EXPECT_EQ(FreeBytes(5), 4096u);
}

// A file that was on the drive before gives its space back when a create
// empties it, also one with a second link, so a smaller file written over
// a larger one fits; the free space reported follows.
TEST(Space, CreateOverAFileGivesItsSpaceBack) {
  TempDrives t("C;E,free=100");
  dostest::WriteHostFile(t.HostPath('E', "OLD.BIN"), std::string(3000, 'o'));
  dostest::WriteHostFile(t.HostPath('E', "TWO.BIN"), std::string(1000, 't'));
  ASSERT_EQ(link(t.HostPath('E', "TWO.BIN").c_str(), t.HostPath('E', "LINK.BIN").c_str()), 0);
  EXPECT_EQ(FreeBytes(5), 0u);  // 100 bytes: less than a cluster
  dos::Handle h;
  ASSERT_TRUE(dos::Create("E:\\OLD.BIN", 0, h).ok());
  std::string block(200, 'n');
  uint32_t done = 0;
  ASSERT_TRUE(dos::Write(h, block.data(), 200, done).ok());
  dos::Close(h);
  EXPECT_EQ(done, 200u);
  EXPECT_EQ(dostest::ReadHostFile(t.HostPath('E', "OLD.BIN")), block);
  EXPECT_EQ(FreeBytes(5), 2560u);  // 100 + 3000 - 200 = 2900 bytes, in whole clusters
  ASSERT_TRUE(dos::Create("E:\\TWO.BIN", 0, h).ok());
  dos::Close(h);
  EXPECT_EQ(FreeBytes(5), 3584u);  // 3900 bytes
  // Deleting one of two links frees nothing.
  dostest::WriteHostFile(t.HostPath('E', "KEPT.BIN"), std::string(1000, 'k'));
  ASSERT_EQ(link(t.HostPath('E', "KEPT.BIN").c_str(), t.HostPath('E', "KEPT2.BIN").c_str()), 0);
  ASSERT_TRUE(dos::Delete("E:\\KEPT2.BIN").ok());
  EXPECT_EQ(FreeBytes(5), 3584u);
}

TEST(Space, LargeDrivesAreReportedAsDosCould) {
  TempDrives t("C;E,free=10000000000");
  dos::DiskFree f = dos::GetDiskFree(0);
  EXPECT_NE(f.sectorsPerCluster, 0xFFFF);
  EXPECT_LE(f.sectorsPerCluster, 64);
  EXPECT_LE(f.freeClusters, 65525);
  EXPECT_LE(f.totalClusters, 65525);
  EXPECT_GE(f.totalClusters, f.freeClusters);
  dos::DiskFree e = dos::GetDiskFree(5);
  if (e.sectorsPerCluster == 64) {
    EXPECT_EQ(e.freeClusters, 65525);  // about 2 GB, clamped
  }
  EXPECT_EQ(dos::GetDiskFree(9).sectorsPerCluster, 0xFFFF);  // not mapped
}

}  // namespace
