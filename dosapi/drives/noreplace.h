// Host calls that put an entry where the layer saw none, and never replace
// one, whatever the host refuses; and taking such an entry back, by its
// identity, never by its name alone.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace dos::detail {

// An entry: its name in a directory held open, or (dir AT_FDCWD) a whole
// host path.
struct At {
  int dir = AT_FDCWD;
  std::string name;
};

// How an entry came to its new name: which host file stands there now,
// and which one the old name named (another for a copy). An inode 0: not
// known, and nothing is taken back then.
struct Placement {
  enum class How : uint8_t { kMoved, kLinked, kCopied };
  How how = How::kMoved;
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t fromDev = 0;
  ino_t fromIno = 0;
};

// Puts the entry `from` (the file dev/ino, or a directory) at `to`, never
// over an entry there: a rename with RENAME_NOREPLACE; where the host
// refuses that (EINVAL: NFS, older FUSE), a link to the new name; where
// links are refused too (EPERM, EOPNOTSUPP: vfat, exFAT), a copy made with
// O_EXCL, or for a directory a new empty one made so and renamed over.
// After a link or a copy both names stand until EndPlacement. False with
// errno on failure, EEXIST when the name is taken; nothing changed then.
bool PutInPlace(const At& from, const At& to, dev_t dev, ino_t ino, bool isDir, Placement& placed);

// Ends a link's or a copy's placement: the old name goes, while it still
// names the file placed (a link) or the one copied.
void EndPlacement(const At& from, const Placement& placed);

// Takes a placement back, only while `to` still names the entry placed: a
// move goes back to `from` (never over an entry there), a link or a copy
// is removed. False when `to` names another entry now or the undo failed;
// the entry stays at `to` then.
bool TakeBackPlacement(const At& from, const At& to, const Placement& placed);

// The host's rename that never replaces an entry at `to` (RENAME_NOREPLACE),
// refused with EINVAL where the host refuses it, and under the test seam
// that makes it refuse. -1 with errno on failure, as renameat2.
int RenameNoReplace(const At& from, const At& to);
// The host's exchange of two entries in one step (RENAME_EXCHANGE), refused
// as RenameNoReplace is where the host or the test seam refuses that.
int ExchangeEntries(const At& a, const At& b);

// Removes the file that the layer created (O_EXCL) at `at` and holds open
// as `fd`, only while `at` still names that file.
bool TakeBackCreated(const At& at, int fd);

// Test seam: called just before the host call that puts an entry named
// `name` into `dirHost`.
void BeforeEntryChange(const std::string& dirHost, const std::string& name);

}  // namespace dos::detail
