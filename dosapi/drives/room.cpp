// Whether a copy fits on its drive beside the file it replaces.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>

#include "dosapi/drives/staging.h"

namespace dos::detail {
namespace {

uint64_t RoundUp(uint64_t bytes, uint64_t unit) { return unit == 0 ? bytes : (bytes + unit - 1) / unit * unit; }

}  // namespace

Room RoomFor(const DosPath& p, uint64_t size) {
  const Drive& d = drives[p.drive];
  // What the file there gives back when it goes: nothing while other
  // links keep it.
  const bool oldGoes = p.found && S_ISREG(p.st.st_mode) && p.st.st_nlink == 1;
  const uint64_t oldBytes = oldGoes ? static_cast<uint64_t>(p.st.st_size) : 0;
  const uint64_t oldBlocks = oldGoes ? static_cast<uint64_t>(p.st.st_blocks) * 512 : 0;
  const bool budgetBeside = !d.limited || d.available >= size;
  const bool budgetAfter = !d.limited || d.available + oldBytes >= size;

  // A new file needs no look at the host's space: writing it tells, and
  // it replaces nothing that a full disk could cost.
  if (!p.found) return budgetAfter ? Room::kUnsure : Room::kNone;
  struct statvfs vfs;
  if (statvfs(p.dirHost.c_str(), &vfs) != 0) {
    if (budgetBeside) return Room::kUnsure;
    return budgetAfter && oldGoes ? Room::kInItsPlace : Room::kNone;
  }
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // What an unprivileged process may still use is sure; a process run as
  // root may also take the blocks kept back for it.
  const uint64_t sure = static_cast<uint64_t>(vfs.f_bavail) * unit;
  static const bool root = geteuid() == 0;
  const uint64_t most = static_cast<uint64_t>(root ? vfs.f_bfree : vfs.f_bavail) * unit;
  const uint64_t blocks = RoundUp(size, unit);
  // The file system's own blocks for the file (its maps of where the data
  // lie, a directory that grows) come on top.
  const uint64_t need = blocks + blocks / 64 + 16 * unit;

  if (budgetBeside && sure >= need) return Room::kAlongside;
  if (oldGoes && budgetAfter && sure + oldBlocks >= need) return Room::kInItsPlace;
  if (!budgetAfter || most + oldBlocks < blocks) return Room::kNone;
  return Room::kUnsure;
}

}  // namespace dos::detail
