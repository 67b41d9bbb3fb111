// Host calls that put an entry where the layer saw none, and never replace
// one, whatever the host refuses; and taking such an entry back, by its
// identity, never by its name alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "dosapi/drives/dirtable.h"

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

// A file that a copy may write over: a regular one that is not read-only
// (DOS's read-only bit is the owner's write permission, which a process
// run as root would pass over).
bool MayWriteOver(const struct stat& st);

// What ExchangeOver did.
enum class Over : uint8_t {
  kDone,     // ours has the name, and the settled file is gone
  kRefused,  // the host refused the exchange (errno tells); nothing changed
  kTaken,    // another file held the name: it has it again, ours has its own
  kKept,     // the settled file came back but would not go: each has its name again
};

// Puts `ours` (the file oursDev/oursIno) in the place of `settled`, the
// file that the name `at` held when looked at: the two change places in
// one exchange, and the file that came back under ours' name is checked to
// be `settled`, and one that may be written over, before it goes. So a
// file that another program put under the name after the look is never
// lost: ours changes places with it again. Each exchange is noted in the
// tables of at's directory, stamped by `stamp`, where the name is `host`.
Over ExchangeOver(const At& ours, dev_t oursDev, ino_t oursIno, const At& at, const struct stat& settled,
                  DirStamp& stamp, const std::string& host);

// Removes the file that the layer created (O_EXCL) at `at` and holds open
// as `fd`, only while `at` still names that file.
bool TakeBackCreated(const At& at, int fd);

// Test seam: called just before the host call that puts an entry named
// `name` into `dirHost`.
void BeforeEntryChange(const std::string& dirHost, const std::string& name);

}  // namespace dos::detail
