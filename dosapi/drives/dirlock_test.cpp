// Directory locks: one holder at a time, in this process or another; given
// up at unlock and at the holder's end; never inherited by a child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::MakeHostDir;
using dostest::TempDrives;
using dostest::WriteHostFile;

constexpr const char* kFlock = "/usr/bin/flock";

// Whether another process finds the host directory locked: flock(1) -n
// fails with 1 when it cannot take the lock at once.
int OtherProcessLocks(const std::string& hostDir) {
  int code = -1;
  EXPECT_TRUE(dos::Exec(kFlock, std::string("-n ") + hostDir + " true", code).ok());
  return code;
}

struct LockCase {
  const char* path;
  dos::Result result;
};

TEST(DirLock, WhatCanBeLocked) {
  const std::vector<LockCase> cases = {
      {"\\CORV~1", dos::Result::Ok()},
      {"c:\\corv~1", dos::Result::Ok()},
      {"C:\\", dos::Result::Ok()},
      {"\\CORV~1\\", dos::Result::Error(dos::kPathNotFound)},
      {"\\FILE.TXT", dos::Result::Error(dos::kPathNotFound)},
      {"\\NOWHERE", dos::Result::Error(dos::kPathNotFound)},
      {"\\NOWHERE\\CORV~1", dos::Result::Error(dos::kPathNotFound)},
      {"\\*.*", dos::Result::Error(dos::kPathNotFound)},
      {"Q:\\CORV~1", dos::Result::Error(dos::kInvalidDrive)},
      {"D:\\CORV~1", dos::Result::Critical(dos::kDriveNotReady)},
  };
  TempDrives t("C;D,missing");
  MakeHostDir(t.HostPath('C', "CORV~1"));
  WriteHostFile(t.HostPath('C', "FILE.TXT"), "x");
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.path);
    dos::DirLock lock = 7;
    const dos::Result r = dos::LockDirectory(c.path, lock);
    EXPECT_EQ(r.status, c.result.status);
    EXPECT_EQ(r.code, c.result.code);
    EXPECT_EQ(lock == dos::kNoLock, !r.ok());
    dos::UnlockDirectory(lock);
    EXPECT_EQ(lock, dos::kNoLock);
  }
}

TEST(DirLock, OneHolderAtATime) {
  if (access(kFlock, X_OK) != 0) GTEST_SKIP() << "flock(1) is missing: install the Debian package util-linux";
  TempDrives t("C");
  const std::string host = t.HostPath('C', "CORV~1");
  MakeHostDir(host);
  dos::DirLock first = dos::kNoLock, second = dos::kNoLock;
  ASSERT_TRUE(dos::LockDirectory("\\CORV~1", first).ok());
  EXPECT_EQ(OtherProcessLocks(host), 1);
  // A second lock of this process, through another drive letter's name too.
  const dos::Result again = dos::LockDirectory("C:\\CORV~1", second);
  EXPECT_TRUE(again.error());
  EXPECT_EQ(again.code, dos::kLockViolation);
  EXPECT_EQ(second, dos::kNoLock);
  dos::UnlockDirectory(first);
  EXPECT_EQ(OtherProcessLocks(host), 0);
  ASSERT_TRUE(dos::LockDirectory("\\CORV~1", second).ok());
  dos::UnlockDirectory(second);
}

// A child started while the lock is held (one that leaves a process of its
// own running) holds nothing once the lock is given up.
TEST(DirLock, ChildrenDoNotHoldIt) {
  TempDrives t("C");
  MakeHostDir(t.HostPath('C', "CORV~1"));
  const std::string script = t.Root() + "/leaves-a-process";
  WriteHostFile(script, "#!/bin/sh\nsleep 5 < /dev/null > /dev/null 2>&1 &\n");
  chmod(script.c_str(), 0755);
  dos::DirLock lock = dos::kNoLock;
  ASSERT_TRUE(dos::LockDirectory("\\CORV~1", lock).ok());
  int code = -1;
  ASSERT_TRUE(dos::Exec(script, "", code).ok());
  EXPECT_EQ(code, 0);
  dos::UnlockDirectory(lock);
  EXPECT_TRUE(dos::LockDirectory("\\CORV~1", lock).ok());
  dos::UnlockDirectory(lock);
}

}  // namespace
