// A move across drives by one rename where it leaves what the copy and the
// delete would (see samefs.h).
#include "dosapi/drives/samefs.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "dosapi/dos_testing.h"
#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/noreplace.h"
#include "dosapi/drives/staging.h"

namespace dos::detail {
namespace {

bool copyAlwaysForTests = false;
long renamesAcross = 0;

// What the process may do that decides what a copy of a file is like: set
// any owner (CAP_CHOWN, root's), read any file (root's CAP_DAC_OVERRIDE or
// CAP_DAC_READ_SEARCH), its own user and groups.
struct Powers {
  bool chown = false;
  bool readAny = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

Powers ReadPowers() {
  Powers p;
  p.uid = geteuid();
  p.gid = getegid();
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, caps) == 0) {
    const uint32_t effective = caps[0].effective;
    p.chown = (effective & (1U << CAP_CHOWN)) != 0;
    p.readAny = (effective & ((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH))) != 0;
  }
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    p.groups.resize(static_cast<size_t>(n));
    const int got = getgroups(n, p.groups.data());
    p.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return p;
}

// Once per process: the mover never changes them.
const Powers& ProcessPowers() {
  static const Powers powers = ReadPowers();
  return powers;
}

bool InGroup(const Powers& p, gid_t gid) {
  return gid == p.gid || std::find(p.groups.begin(), p.groups.end(), gid) != p.groups.end();
}

// The copy opens the source for reading: a process that may read any file
// can, else its owner by the owner's bits (which an access list keeps as
// they are). Any other reader is left to the copy to find out.
bool CopyCouldRead(const Powers& p, const struct stat& st) {
  return p.readAny || (st.st_uid == p.uid && (st.st_mode & S_IRUSR) != 0);
}

// The copy is made by the process, in the group of the directory when that
// one is setgid, and then given the source's owner and group where the
// process may give them: only where it ends with the source's own do the
// two agree.
bool CopyWouldKeepOwner(const Powers& p, const struct stat& st, const struct stat& toDir) {
  if (p.chown) return true;
  if (st.st_uid != p.uid) return false;
  const gid_t made = (toDir.st_mode & S_ISGID) ? toDir.st_gid : p.gid;
  return st.st_gid == made || InGroup(p, st.st_gid);
}

// The status of the directory that holds p's last name: from the walk, or
// its current table, or a look.
bool DirStatus(const DosPath& p, struct stat& st) {
  if (p.dirKnown) {
    st = p.dirSt;
    return true;
  }
  return KeptDirStatus(p.dirHost, st) || stat(p.dirHost.c_str(), &st) == 0;
}

// The entry `name` of p's directory, relative to the directory its table
// holds open where it does. Good until the tables next change.
At EntryIn(const DosPath& p, const struct stat& dir, const std::string& name) {
  const int fd = HeldDirFd(p.dirHost, dir);
  return fd >= 0 ? At{fd, name} : At{AT_FDCWD, JoinHost(p.dirHost, name)};
}

// Two directories between which a rename crosses a mount (one file system
// seen through two mounts): learnt once, as the copy is the only way
// there. A rename that cannot replace, or an exchange, refused by the file
// system is not learnt: it costs one call before a copy on such a host.
struct DirPair {
  dev_t fromDev = 0;
  ino_t fromIno = 0;
  dev_t toDev = 0;
  ino_t toIno = 0;
};
std::vector<DirPair>& crossing = *new std::vector<DirPair>;

bool Crosses(const struct stat& from, const struct stat& to) {
  return std::any_of(crossing.begin(), crossing.end(), [&](const DirPair& d) {
    return d.fromDev == from.st_dev && d.fromIno == from.st_ino && d.toDev == to.st_dev && d.toIno == to.st_ino;
  });
}

// A refused rename changed nothing; the copy goes on.
Across Refused(int err, const struct stat& fromDir, const struct stat& toDir) {
  if (err == EXDEV && !Crosses(fromDir, toDir)) {
    crossing.push_back({fromDir.st_dev, fromDir.st_ino, toDir.st_dev, toDir.st_ino});
  }
  return Across::kCopy;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// File capabilities work as setuid does, and the copy drops them with the
// rest of the extended attributes; they only count on a file that may be
// run.
bool HasCapabilities(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0111) == 0) return false;
  if (lgetxattr(path.c_str(), "security.capability", nullptr, 0) >= 0) return true;
  return errno != ENODATA && errno != ENOTSUP;
}

// The free= budgets as the copy and the delete leave them: the file
// written over gives its space back, the copy takes its size from the
// destination drive, the delete gives it back to the source drive.
void CountSpace(const DosPath& from, const DosPath& to, uint64_t size, uint64_t oldBytes) {
  GiveSpace(to.drive, oldBytes);
  TakeSpace(to.drive, size);
  GiveSpace(from.drive, size);
}

// The file that `to` found, written over as the copy would write over it:
// only while the name holds that very file, one the copy could replace.
// The two files change places in one exchange and the one that came back
// to the source's name is looked at before it goes: another program's
// file put under the name after the look is never lost, it goes back to
// its name and is a clash to ask about.
Across RenameOver(const DosPath& from, const DosPath& to, const struct stat& st, const struct stat& fromDir,
                  const struct stat& toDir) {
  const At src = EntryIn(from, fromDir, from.host);
  const At dst = EntryIn(to, toDir, to.host);
  struct stat there;
  // Gone meanwhile: the copy makes it new.
  if (fstatat(dst.dir, dst.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return Across::kCopy;
  if (!SameFile(there, to.st)) {
    // A link, which the copy writes through, is no file another program put
    // there; any other entry is.
    return S_ISLNK(there.st_mode) ? Across::kCopy : Across::kTaken;
  }
  // The copy's own refusal of the file there is the copy's to give.
  if (!MayWriteOver(there)) return Across::kCopy;
  DirStamp fromStamp = StampOf(from);
  DirStamp toStamp = StampOf(to);
  BeforeEntryChange(to.dirHost, to.host);
  switch (ExchangeOver(src, st.st_dev, st.st_ino, dst, there, toStamp, to.host)) {
    case Over::kRefused:
      return Refused(errno, fromDir, toDir);
    case Over::kTaken:
      return Across::kTaken;
    case Over::kKept:
      return Across::kCopy;
    case Over::kDone:
      break;
  }
  ++renamesAcross;
  CountSpace(from, to, static_cast<uint64_t>(st.st_size),
             there.st_nlink == 1 ? static_cast<uint64_t>(there.st_size) : 0);
  NoteMoved(fromStamp, from.host, toStamp, to.host, EntryKind::kFile);
  return Across::kMoved;
}

// To a name seen free, never over a file that came to it.
Across RenameToFree(const DosPath& from, const DosPath& to, const struct stat& st, const struct stat& fromDir,
                    const struct stat& toDir) {
  // The copy's spelling: a file that keeps its DOS name keeps its host
  // spelling where the destination allows it.
  const std::string host = KeptSpelling(to.dirHost, to.name, to.name == from.name ? from.host : std::string());
  DirStamp fromStamp = StampOf(from);
  DirStamp toStamp = StampOf(to);
  BeforeEntryChange(to.dirHost, host);
  if (RenameNoReplace(EntryIn(from, fromDir, from.host), EntryIn(to, toDir, host)) != 0) {
    if (errno != EEXIST) return Refused(errno, fromDir, toDir);
    NoteNameFoundTaken();
    return Across::kTaken;
  }
  ++renamesAcross;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  CountSpace(from, to, size, 0);
  NoteMoved(fromStamp, from.host, toStamp, host, EntryKind::kFile);
  if (!AnotherSpellingAppeared(to.dirHost, to.name, host)) return Across::kMoved;
  // Another entry of the name in another spelling came first: ours goes
  // back, while it is still the file moved and its old name is free.
  const Placement placed = {Placement::How::kMoved, st.st_dev, st.st_ino, st.st_dev, st.st_ino};
  if (!TakeBackPlacement(EntryIn(from, fromDir, from.host), EntryIn(to, toDir, host), placed)) {
    return Across::kMoved;  // it stays, beside the other, as a copy would
  }
  --renamesAcross;
  GiveSpace(to.drive, size);
  TakeSpace(from.drive, size);
  NoteMoved(toStamp, host, fromStamp, from.host, EntryKind::kFile);
  return Across::kTaken;
}

}  // namespace

Across RenameAcross(const DosPath& from, const DosPath& to, bool over) {
  if (copyAlwaysForTests) return Across::kCopy;
  if (!from.found || from.form != NameForm::kOk || from.trailingSlash || from.name.empty()) return Across::kCopy;
  if (to.form != NameForm::kOk || to.trailingSlash || to.name.empty()) return Across::kCopy;
  // A file there that the caller has not settled to write over: the copy
  // tells of the clash.
  if (to.found && !over) return Across::kCopy;
  if (WriteProtected(from.drive) || WriteProtected(to.drive)) return Across::kCopy;
  struct stat fromDir, toDir;
  if (!DirStatus(from, fromDir) || !DirStatus(to, toDir)) return Across::kCopy;
  if (fromDir.st_dev != toDir.st_dev || Crosses(fromDir, toDir)) return Across::kCopy;

  // The source entry itself, not what a link names: the copy would read
  // the file a link names, and the delete remove the link.
  const At src = EntryIn(from, fromDir, from.host);
  struct stat st;
  if (fstatat(src.dir, src.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Across::kCopy;
  // One link: the copy and delete leave other links with the old file.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_dev != toDir.st_dev) return Across::kCopy;
  // The bits the copy gives are the source's own only without setuid,
  // setgid and sticky and with write for the owner, which also means not
  // read-only: the delete would succeed, as it would not for a hidden file.
  if ((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) return Across::kCopy;
  if ((AttributesOf(from.host, st) & (kAttrReadOnly | kAttrHidden | kAttrSystem)) != 0) return Across::kCopy;
  const Powers& powers = ProcessPowers();
  if (!CopyCouldRead(powers, st) || !CopyWouldKeepOwner(powers, st, toDir)) return Across::kCopy;
  if (HasCapabilities(JoinHost(from.dirHost, from.host), st)) return Across::kCopy;

  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (to.found) {
    // The copy's own refusals (a directory, a read-only or hidden file, the
    // source itself) and its writing through a link are the copy's to give.
    if (!S_ISREG(to.st.st_mode) || (AttributesOf(to.host, to.st) & (kAttrReadOnly | kAttrHidden)) != 0) {
      return Across::kCopy;
    }
    if (SameFile(to.st, st)) return Across::kCopy;
  }
  const Drive& d = drives[to.drive];
  const uint64_t oldBytes = to.found && to.st.st_nlink == 1 ? static_cast<uint64_t>(to.st.st_size) : 0;
  // A budget the copy could not keep: the copy tells of the full disk.
  if (d.limited && oldBytes < size && d.available < size - oldBytes) return Across::kCopy;
  // What killed copies left in the destination goes as at a copy's first
  // file there, with the space it held.
  RemoveLeftovers(to.dirHost, toDir, to.drive);
  return to.found ? RenameOver(from, to, st, fromDir, toDir) : RenameToFree(from, to, st, fromDir, toDir);
}

}  // namespace dos::detail

namespace dos::testing {

long RenamesAcrossDrives() { return detail::renamesAcross; }

void CopyAcrossDrivesAlways(bool always) { detail::copyAlwaysForTests = always; }

}  // namespace dos::testing
