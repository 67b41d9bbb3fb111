// Staged files: written unnamed or under a temporary name, put in place
// once whole (see staging.h).
#include "dosapi/drives/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dosapi/dos_testing.h"
#include "dosapi/drives/datacopy.h"
#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/noreplace.h"
#include "dosapi/drives/partial.h"

namespace dos::detail {
namespace {

// One staged file, by its handle.
struct Staged {
  bool used = false;
  int drive = 0;
  std::string dir;      // the host directory it goes into
  std::string host;     // the name it takes there
  std::string dos;      // that name's DOS name in dir's table; empty when not known (a link's target)
  std::string temp;     // its temporary name in dir; empty while it has none
  bool direct = false;  // made under its real name (a host without links and no-replace renames)
  bool old = false;     // the lookup found a file of the name: the one it may go over
  dev_t oldDev = 0;
  ino_t oldIno = 0;
  dev_t dev = 0;  // its own identity (ino 0 until looked at: an unnamed file needs none)
  ino_t ino = 0;
  uid_t uid = 0;  // its owner and bits as made
  gid_t gid = 0;
  mode_t mode = 0;
  bool modeKnown = false;
};
std::array<Staged, 256> staged;

// What a file system refused, learnt once: later copies onto it go the
// way that works without trying the others first.
struct HostWays {
  dev_t dev = 0;
  bool noUnnamed = false;
  bool noNoReplace = false;
  bool noLink = false;
};
std::vector<HostWays>& knownWays = *new std::vector<HostWays>;
unsigned refusedForTests = 0;

HostWays& WaysOf(dev_t dev) {
  for (HostWays& w : knownWays) {
    if (w.dev == dev) return w;
  }
  knownWays.push_back({dev, false, false, false});
  return knownWays.back();
}

bool NoUnnamed(const HostWays& w) { return w.noUnnamed || (refusedForTests & testing::kNoUnnamedFiles); }
bool NoNoReplace(const HostWays& w) { return w.noNoReplace || (refusedForTests & testing::kNoRenameNoReplace); }
bool NoLink(const HostWays& w) { return w.noLink || (refusedForTests & testing::kNoLinks); }

// A refusal that says the file system lacks the call, not that this call
// failed.
bool Unsupported(int err) { return err == EOPNOTSUPP || err == EINVAL || err == ENOSYS || err == EISDIR; }

bool SameFile(const struct stat& a, dev_t dev, ino_t ino) { return a.st_dev == dev && a.st_ino == ino; }

Result CreateFailure(int err) {
  if (err == ENOENT || err == ENOTDIR) return Result::Error(kPathNotFound);
  if (err == EROFS || err == EIO) return WriteFailure(err);
  if (err == EMFILE || err == ENFILE) return Result::Error(kTooManyOpenFiles);
  return Result::Error(kAccessDenied);
}

Result StageFailure(int err, Unstaged& why) {
  if (err == EEXIST) why = Unstaged::kClash;
  if (err == ENOSPC || err == EDQUOT) why = Unstaged::kFull;
  return CreateFailure(err);
}

Placed PlaceFailure(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EIO || err == EFBIG) return Placed::kFailed;
  return Placed::kRefused;
}

// Our own changes that leave the names the directory shows as they were
// (a temporary name that came or went, a file renamed over one of its
// name): its table moves on with the directory's time.
void NoteNothingShown(DirStamp& stamp) { NoteRemoved(stamp, std::string()); }

// A name of ours gone from the directory. Where its DOS name is not known
// (the table could not be read), no table is trusted with it.
void NoteGone(DirStamp& stamp, const Staged& s) {
  if (!s.dos.empty()) {
    NoteRemoved(stamp, s.dos);
    return;
  }
  NoteDirectoryChange();
  ForgetTables();
}

std::string NextTempName() {
  static unsigned long counter = 0;
  return std::string(kTempPrefix) + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Links the unnamed file in under `path`; never over a file there. Where
// /proc is not mounted, by the descriptor itself (which needs the right to
// find any file by its descriptor: root has it).
int LinkUnnamed(int fd, const std::string& path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int rc = linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    rc = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  }
  return rc;
}

// A new temporary name in dir for an open file: linked to `fd` when it is
// unnamed (already locked), or a new file made and locked. The lock goes
// on before any cleanup can see the file under that name, or the file is
// made again under another name: a cleanup that took it first removes it.
int NamedTemp(const std::string& dir, int unnamedFd, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = NextTempName();
    const std::string path = JoinHost(dir, name);
    if (unnamedFd >= 0) {
      if (LinkUnnamed(unnamedFd, path) == 0) return unnamedFd;
      if (errno != EEXIST) return -1;
      continue;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat own, there;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &own) == 0 && lstat(path.c_str(), &there) == 0 &&
        SameFile(there, own.st_dev, own.st_ino)) {
      return fd;
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// The bits and owner that a copy takes from `model`.
bool ApplyBits(int fd, const Staged& s, const struct stat& model, bool withOwner) {
  if (withOwner && (model.st_uid != s.uid || model.st_gid != s.gid)) {
    // As mv does: the owner where the process may set it, else the group
    // alone, else neither.
    if (fchown(fd, model.st_uid, model.st_gid) != 0 && errno == EPERM) {
      (void)!fchown(fd, static_cast<uid_t>(-1), model.st_gid);
    }
  }
  const mode_t bits = (model.st_mode & 0777) | S_IWUSR;
  return (s.modeKnown && bits == s.mode) || fchmod(fd, bits) == 0;
}

// The identity of the staged file, for the steps that give it a name.
void KnowIdentity(Staged& s, int fd) {
  struct stat own;
  if (s.ino != 0 || fstat(fd, &own) != 0) return;
  s.dev = own.st_dev;
  s.ino = own.st_ino;
}

// The host refuses both a rename that cannot replace and a link: the file
// is written again under its real name, made so that it cannot replace
// one, and the temporary goes.
Placed PlaceByCopy(Staged& s, int fd, const struct stat& model, bool withOwner) {
  const std::string path = JoinHost(s.dir, s.host);
  DirStamp stamp = StampDir(s.dir);
  const int out = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return errno == EEXIST ? Placed::kClash : PlaceFailure(errno);
  NoteAdded(stamp, s.host);
  struct stat made = {}, written = {};
  fstat(out, &made);
  NotePartialFile(path, made.st_dev, made.st_ino);
  Staged direct = s;
  direct.uid = made.st_uid;
  direct.gid = made.st_gid;
  direct.mode = made.st_mode & 07777;
  direct.modeKnown = true;
  bool ok = lseek(fd, 0, SEEK_SET) == 0 && CopyRest(fd, out) && fstat(fd, &written) == 0 &&
            ApplyBits(out, direct, model, withOwner);
  if (ok) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, written.st_mtim};
    ok = futimens(out, times) == 0;
  }
  const int err = errno;
  if (close(out) != 0 && ok) ok = false;
  if (!ok) {
    struct stat there;
    DirStamp again = StampDir(s.dir);
    if (lstat(path.c_str(), &there) == 0 && SameFile(there, made.st_dev, made.st_ino)) unlink(path.c_str());
    NoteGone(again, s);
    ClearPartialFile();
    return PlaceFailure(err);
  }
  ClearPartialFile();
  return Placed::kPlaced;
}

// Puts the staged file under its name where none is, never over a file.
Placed LinkNew(Staged& s, int fd, const struct stat& model, bool withOwner) {
  const std::string path = JoinHost(s.dir, s.host);
  DirStamp stamp = StampDir(s.dir);
  int rc = -1;
  HostWays& ways = WaysOf(s.dev);
  BeforeEntryChange(s.dir, s.host);
  if (s.temp.empty()) {
    rc = LinkUnnamed(fd, path);
  } else {
    const std::string temp = JoinHost(s.dir, s.temp);
    if (!NoNoReplace(ways)) {
      rc = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && Unsupported(errno)) ways.noNoReplace = true;
    }
    if (rc != 0 && NoNoReplace(ways) && !NoLink(ways)) {
      rc = link(temp.c_str(), path.c_str());
      if (rc != 0 && (errno == EPERM || Unsupported(errno))) ways.noLink = true;
      if (rc == 0) unlink(temp.c_str());
    }
    if (rc != 0 && NoNoReplace(ways) && NoLink(ways)) {
      const Placed copied = PlaceByCopy(s, fd, model, withOwner);
      if (copied != Placed::kPlaced) return copied;
      DirStamp gone = StampDir(s.dir);
      struct stat there;
      if (lstat(temp.c_str(), &there) == 0 && SameFile(there, s.dev, s.ino)) unlink(temp.c_str());
      NoteNothingShown(gone);
      s.temp.clear();
      return Placed::kPlaced;
    }
  }
  if (rc != 0) {
    if (errno != EEXIST) return PlaceFailure(errno);
    NoteNameFoundTaken();
    return Placed::kClash;
  }
  s.temp.clear();
  ClearPartialFile();
  NoteAdded(stamp, s.host);
  if (!s.dos.empty() && AnotherSpellingAppeared(s.dir, s.dos, s.host)) {
    // Ours goes again, and only ours; the data stay with the handle.
    KnowIdentity(s, fd);
    DirStamp undo = StampDir(s.dir);
    if (TakeBackCreated({AT_FDCWD, path}, fd)) NoteRemoved(undo, s.dos);
    return Placed::kClash;
  }
  return Placed::kPlaced;
}

// Puts the staged file, under its temporary name, in place of `there` by
// ExchangeOver: another program's file put under the name after the look
// keeps it (kClash). Only where the host has no exchange is the old file
// renamed over, which leaves that moment open.
Placed ExchangeOld(Staged& s, const struct stat& there) {
  const std::string temp = JoinHost(s.dir, s.temp);
  const std::string path = JoinHost(s.dir, s.host);
  DirStamp stamp = StampDir(s.dir);
  BeforeEntryChange(s.dir, s.host);
  // The exchange is renameat2's, as the no-replace rename: a host without
  // that has neither. A refusal is not learnt: a copy over a file is tried
  // each time, at the cost of one call where the host has no exchange.
  if (!NoNoReplace(WaysOf(s.dev))) {
    switch (ExchangeOver({AT_FDCWD, temp}, s.dev, s.ino, {AT_FDCWD, path}, there, stamp, s.host)) {
      case Over::kDone:
        NoteNothingShown(stamp);
        return Placed::kPlaced;
      case Over::kTaken:
      case Over::kKept:
        return Placed::kClash;
      case Over::kRefused:
        if (!Unsupported(errno)) return PlaceFailure(errno);
        break;
    }
  }
  if (rename(temp.c_str(), path.c_str()) != 0) return PlaceFailure(errno);
  NoteNothingShown(stamp);
  return Placed::kPlaced;
}

// Renames the staged file over `there`, the file that holds its name.
Placed ReplaceOld(Staged& s, int fd, const struct stat& there) {
  if (s.temp.empty()) {
    // An unnamed file needs a name to be renamed from, and a lock on it
    // before it has one.
    KnowIdentity(s, fd);
    DirStamp stamp = StampDir(s.dir);
    std::string name;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || NamedTemp(s.dir, fd, name) < 0) return PlaceFailure(errno);
    NoteNothingShown(stamp);
    s.temp = name;
    NotePartialFile(JoinHost(s.dir, s.temp), s.dev, s.ino);
  }
  const Placed placed = ExchangeOld(s, there);
  if (placed != Placed::kPlaced) return placed;
  s.temp.clear();
  ClearPartialFile();
  if (S_ISREG(there.st_mode) && there.st_nlink == 1) GiveSpace(s.drive, static_cast<uint64_t>(there.st_size));
  return Placed::kPlaced;
}

Placed Place(Staged& s, int fd, Commit how, const struct stat& model, bool withOwner) {
  if (s.direct) return Placed::kPlaced;
  // A new file needs no look first: the link in fails on a file there.
  if (how == Commit::kNew) return LinkNew(s, fd, model, withOwner);
  const std::string path = JoinHost(s.dir, s.host);
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat there;
    if (lstat(path.c_str(), &there) != 0) {
      if (errno != ENOENT) return PlaceFailure(errno);
      const Placed linked = LinkNew(s, fd, model, withOwner);
      // A file came under the name meanwhile: the installer writes over it.
      if (linked == Placed::kClash && how == Commit::kAny) continue;
      return linked;
    }
    if (how == Commit::kOver && !(s.old && SameFile(there, s.oldDev, s.oldIno))) return Placed::kClash;
    if (!MayWriteOver(there)) return Placed::kRefused;
    const Placed replaced = ReplaceOld(s, fd, there);
    // Another file came under the name after the look: the installer
    // looks again and writes over it, as over any.
    if (replaced == Placed::kClash && how == Commit::kAny) continue;
    return replaced;
  }
  return Placed::kClash;
}

// Deletes the file that p found, for a drive that cannot hold it and its
// replacement at once; only that file, checked by identity.
Result RemoveOld(const DosPath& p, const Staged& s, Unstaged& why) {
  const std::string path = JoinHost(s.dir, s.host);
  struct stat there;
  if (lstat(path.c_str(), &there) != 0) return Result::Ok();  // gone already
  if (!SameFile(there, p.st.st_dev, p.st.st_ino) || !S_ISREG(there.st_mode)) {
    why = Unstaged::kClash;
    return Result::Error(kAccessDenied);
  }
  if (!(there.st_mode & S_IWUSR)) return Result::Error(kAccessDenied);
  DirStamp stamp = StampDir(s.dir);
  if (unlink(path.c_str()) != 0) return CreateFailure(errno);
  if (there.st_nlink == 1) GiveSpace(p.drive, static_cast<uint64_t>(there.st_size));
  NoteGone(stamp, s);
  return Result::Ok();
}

// The staged file goes: its name, if it has one and still holds it, and
// the space it took.
void Discard(const Staged& s, int fd) {
  struct stat own;
  const bool known = fstat(fd, &own) == 0;
  if (s.direct || !s.temp.empty()) {
    const std::string path = JoinHost(s.dir, s.direct ? s.host : s.temp);
    DirStamp stamp = StampDir(s.dir);
    struct stat there;
    if (lstat(path.c_str(), &there) == 0 && SameFile(there, s.dev, s.ino) && unlink(path.c_str()) == 0) {
      if (s.direct) {
        NoteGone(stamp, s);
      } else {
        NoteNothingShown(stamp);
      }
    }
  }
  ClearPartialFile();
  if (known) GiveSpace(s.drive, static_cast<uint64_t>(own.st_size));
}

}  // namespace

Result StageFile(const DosPath& p, const std::string& host, Commit how, bool removeOld, Handle& handle, Unstaged& why) {
  why = Unstaged::kOther;
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  Staged s;
  s.drive = p.drive;
  s.dir = p.dirHost;
  s.host = host;
  s.dos = p.name;
  if (p.found) {
    s.old = true;
    s.oldDev = p.st.st_dev;
    s.oldIno = p.st.st_ino;
    // A link is what it points to: the file goes in place of the one the
    // link names, and the link stays.
    struct stat link;
    const std::string linkPath = p.HostPath();
    if (lstat(linkPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* real = realpath(linkPath.c_str(), nullptr);
      if (!real) return CreateFailure(errno);
      const std::string target = real;
      std::free(real);
      const size_t slash = target.rfind('/');
      s.dir = slash == 0 ? "/" : target.substr(0, slash);
      s.host = target.substr(slash + 1);
      s.dos = DosNameOf(s.dir, s.host);
    }
  }
  // The directory as the walk has just seen it, or a look now.
  struct stat dirSt = p.dirSt;
  if ((s.dir != p.dirHost || !p.dirKnown) && stat(s.dir.c_str(), &dirSt) != 0) return CreateFailure(errno);
  RemoveLeftovers(s.dir, dirSt, p.drive);
  if (removeOld && p.found) {
    const Result removed = RemoveOld(p, s, why);
    if (!removed.ok()) return removed;
    s.old = false;
  }
  HostWays& ways = WaysOf(dirSt.st_dev);
  int fd = -1;
  if (!NoUnnamed(ways)) {
    fd = open(s.dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && !Unsupported(errno)) return StageFailure(errno, why);
    if (fd < 0) ways.noUnnamed = true;
  }
  const std::string path = JoinHost(s.dir, s.host);
  if (fd < 0 && how == Commit::kNew && !s.old && NoNoReplace(ways) && NoLink(ways)) {
    // Neither a no-replace rename nor a link: made under its name, so that
    // it cannot replace a file there.
    DirStamp stamp = StampDir(s.dir);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return StageFailure(errno, why);
    NoteAdded(stamp, s.host);
    s.direct = true;
  }
  if (fd < 0) {
    DirStamp stamp = StampDir(s.dir);
    fd = NamedTemp(s.dir, -1, s.temp);
    if (fd < 0) return StageFailure(errno, why);
    NoteNothingShown(stamp);
  }
  const bool named = s.direct || !s.temp.empty();
  if (named) {
    struct stat own;
    fstat(fd, &own);
    s.dev = own.st_dev;
    s.ino = own.st_ino;
    s.uid = own.st_uid;
    s.gid = own.st_gid;
    s.mode = own.st_mode & 07777;
    s.modeKnown = true;
  } else {
    // An unnamed file is the process's own, in the group of a setgid
    // directory; a look at it tells nothing more that is needed.
    static const uid_t uid = geteuid();
    static const gid_t gid = getegid();
    s.dev = dirSt.st_dev;
    s.uid = uid;
    s.gid = (dirSt.st_mode & S_ISGID) ? dirSt.st_gid : gid;
  }
  const std::string where = named ? JoinHost(s.dir, s.direct ? s.host : s.temp) : path;
  handle = EnterStaged(fd, p.drive, where);
  if (handle < 0) {
    Discard(s, fd);
    close(fd);
    return Result::Error(kTooManyOpenFiles);
  }
  if (named) NotePartialFile(where, s.dev, s.ino);
  s.used = true;
  staged[static_cast<size_t>(handle)] = std::move(s);
  return Result::Ok();
}

Placed CommitStaged(Handle handle, Commit how, const struct stat& model, bool withOwner) {
  const int fd = HostFd(handle);
  if (fd < 0 || handle < 0 || static_cast<size_t>(handle) >= staged.size() || !staged[handle].used) {
    return Placed::kFailed;
  }
  Staged& s = staged[static_cast<size_t>(handle)];
  Placed placed = ApplyBits(fd, s, model, withOwner) ? Place(s, fd, how, model, withOwner) : Placed::kFailed;
  if (placed == Placed::kPlaced) s.used = false;
  // A close that fails after the file has its name leaves it whole there:
  // nothing was written since.
  Close(handle);
  return placed;
}

void DiscardStaged(Handle handle, int fd) {
  if (handle < 0 || static_cast<size_t>(handle) >= staged.size()) return;
  Staged& s = staged[static_cast<size_t>(handle)];
  if (!s.used) return;
  s.used = false;
  Discard(s, fd);
}

}  // namespace dos::detail

namespace dos::testing {

void RefuseHostWays(unsigned ways) { detail::refusedForTests = ways; }

}  // namespace dos::testing
