// The drive table shared by the services: mapping, options, current
// directories, the current drive, and the critical-error path.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dosapi/dos.h"

namespace dos::detail {

// One directory level: its DOS name and the host name it stands for.
struct Level {
  std::string dos;
  std::string host;
};

struct Drive {
  bool mapped = false;
  std::string host;        // host directory of the root, no trailing "/" (but "/")
  bool readOnly = false;   // option ro
  bool limited = false;    // option free=
  uint64_t limit = 0;      // free= bytes
  uint64_t available = 0;  // what free= has left
  std::vector<Level> cwd;  // current directory, root first
  // Test seams.
  bool notReady = false;
  int failIo = 0;
};

inline constexpr int kDrives = 26;
extern Drive drives[kDrives];
extern int currentDrive;

// "/root" + "/" + name, minding the root "/".
std::string JoinHost(const std::string& dir, const std::string& name);
// The host path of a directory chain on a drive.
std::string HostOf(int drive, const std::vector<Level>& levels);

// Keeps the host working directory on the current drive's directory.
void SyncHostCwd();

// True when the drive's host directory can be used; else the drive is
// "not ready".
bool DriveReady(int drive);

// Calls the handler set by SetCriticalHandler and gives the critical result.
Result Critical(uint16_t code);

// The critical result of a host errno while writing (write-protect for a
// read-only file system, write fault for EIO, general failure otherwise).
Result WriteFailure(int err);
Result ReadFailure(int err);

// Write-protect of a drive mapped with ro.
inline bool WriteProtected(int drive) { return drives[drive].readOnly; }

// Attribute byte of a host entry.
uint8_t AttributesOf(const std::string& hostName, const struct stat& st);

// Free space accounting of free=.
void TakeSpace(int drive, uint64_t bytes);
void GiveSpace(int drive, uint64_t bytes);

// DOS packed date and time of a host time, and back.
void PackTime(time_t t, uint16_t& time, uint16_t& date);
time_t UnpackTime(uint16_t time, uint16_t date);

// True when the entry is the current directory of some drive, or holds
// one.
bool HoldsCurrentDir(const struct stat& dir);

}  // namespace dos::detail
