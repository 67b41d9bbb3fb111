// Free space in the form DOS could report it.
#include <sys/statvfs.h>

#include <algorithm>

#include "dosapi/drives/drive_state.h"

namespace dos {

using namespace detail;

// Takes 0 for the current drive and 1 for A. An unmapped drive gives the default record without
// calling the critical handler.
DiskFree GetDiskFree(int drive) {
  int d = drive == 0 ? currentDrive : drive - 1;
  DiskFree out;
  if (!DriveMapped(d)) return out;
  struct statvfs vfs;
  if (!DriveReady(d) || statvfs(drives[d].host.c_str(), &vfs) != 0) {
    Critical(kDriveNotReady);
    return out;
  }
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (drives[d].limited) {
    free = std::min(free, drives[d].available);
    // Space given back can lift the free figure above the limit, so the total is raised to match
    // and never falls below it.
    total = std::max(free, std::min(total, drives[d].limit));
  }
  constexpr uint64_t kSector = 512;
  constexpr uint64_t kMaxClusters = 65525;
  // Clusters double until the count fits: 1 GiB still makes 65536 clusters at 32 sectors, so it
  // gets 64.
  uint64_t perCluster = 1;
  while (total / (kSector * perCluster) > kMaxClusters && perCluster < 64) perCluster *= 2;
  uint64_t cluster = kSector * perCluster;
  out.sectorsPerCluster = static_cast<uint16_t>(perCluster);
  out.bytesPerSector = kSector;
  out.freeClusters = static_cast<uint16_t>(std::min(free / cluster, kMaxClusters));
  out.totalClusters = static_cast<uint16_t>(std::min(total / cluster, kMaxClusters));
  return out;
}

}  // namespace dos
