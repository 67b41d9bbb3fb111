#include "dosapi/drives/noreplace.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosapi/dos_testing.h"
#include "dosapi/drives/datacopy.h"

namespace dos::detail {
namespace {

// Test seams: the host's refusals, and a program racing the layer.
bool noReplaceRefused = false;
bool linksRefused = false;
dos::testing::EntryRace race = nullptr;

int Link(const At& from, const At& to) {
  if (linksRefused) {
    errno = EPERM;
    return -1;
  }
  return linkat(from.dir, from.name.c_str(), to.dir, to.name.c_str(), 0);
}

bool Names(const At& at, dev_t dev, ino_t ino) {
  struct stat st;
  return fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// A copy made with O_EXCL, readable by its owner alone until whole, with
// the file's permission bits, owner and times then.
bool Copy(const At& from, const At& to, Placement& placed) {
  const int src = openat(from.dir, from.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (src < 0) return false;
  struct stat st;
  if (fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(src);
    errno = EPERM;  // a link or a device is no file to copy
    return false;
  }
  const int dst = openat(to.dir, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (dst < 0) {
    const int err = errno;
    close(src);
    errno = err;
    return false;
  }
  struct stat mine;
  bool ok = fstat(dst, &mine) == 0 && CopyRest(src, dst);
  if (ok) {
    // Owner and group only where the process may give them, as mv does.
    if (fchown(dst, st.st_uid, st.st_gid) != 0) {
      // Keeps the process's own.
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = fchmod(dst, st.st_mode & 07777) == 0 && futimens(dst, times) == 0;
  }
  const int err = errno;
  ok = close(dst) == 0 && ok;
  close(src);
  if (!ok) {
    if (Names(to, mine.st_dev, mine.st_ino)) unlinkat(to.dir, to.name.c_str(), 0);
    errno = err;
    return false;
  }
  placed = {Placement::How::kCopied, mine.st_dev, mine.st_ino, st.st_dev, st.st_ino};
  return true;
}

// A directory: a new empty one made exclusively, then renamed over.
bool PutDirectory(const At& from, const At& to) {
  if (mkdirat(to.dir, to.name.c_str(), 0700) != 0) return false;
  if (renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) == 0) return true;
  const int err = errno;
  unlinkat(to.dir, to.name.c_str(), AT_REMOVEDIR);
  errno = err;
  return false;
}

}  // namespace

int RenameNoReplace(const At& from, const At& to) {
  if (noReplaceRefused) {
    errno = EINVAL;
    return -1;
  }
  return renameat2(from.dir, from.name.c_str(), to.dir, to.name.c_str(), RENAME_NOREPLACE);
}

int ExchangeEntries(const At& a, const At& b) {
  if (noReplaceRefused) {
    errno = EINVAL;
    return -1;
  }
  return renameat2(a.dir, a.name.c_str(), b.dir, b.name.c_str(), RENAME_EXCHANGE);
}

bool MayWriteOver(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0; }

Over ExchangeOver(const At& ours, dev_t oursDev, ino_t oursIno, const At& at, const struct stat& settled,
                  DirStamp& stamp, const std::string& host) {
  if (ExchangeEntries(ours, at) != 0) return Over::kRefused;
  NoteExchanged(stamp, host);
  struct stat back;
  const bool isSettled = fstatat(ours.dir, ours.name.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
                         back.st_dev == settled.st_dev && back.st_ino == settled.st_ino && MayWriteOver(back);
  if (isSettled && unlinkat(ours.dir, ours.name.c_str(), 0) == 0) return Over::kDone;
  // Each goes back to its own name, while the name holds ours.
  if (Names(at, oursDev, oursIno) && ExchangeEntries(ours, at) == 0) NoteExchanged(stamp, host);
  NoteNameFoundTaken();
  return isSettled ? Over::kKept : Over::kTaken;
}

bool PutInPlace(const At& from, const At& to, dev_t dev, ino_t ino, bool isDir, Placement& placed) {
  placed = {Placement::How::kMoved, dev, ino, dev, ino};
  if (RenameNoReplace(from, to) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (isDir) return PutDirectory(from, to);
  if (Link(from, to) == 0) {
    // The file both names stand for, as the new one shows it.
    struct stat st;
    placed.how = Placement::How::kLinked;
    if (fstatat(to.dir, to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      placed = {Placement::How::kLinked, st.st_dev, st.st_ino, st.st_dev, st.st_ino};
    }
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return false;
  return Copy(from, to, placed);
}

void EndPlacement(const At& from, const Placement& placed) {
  if (placed.how == Placement::How::kMoved) return;
  // A link shares the file; a copy stands for the one it was made of.
  if (Names(from, placed.fromDev, placed.fromIno)) unlinkat(from.dir, from.name.c_str(), 0);
}

bool TakeBackPlacement(const At& from, const At& to, const Placement& placed) {
  struct stat st;
  if (fstatat(to.dir, to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (placed.ino == 0 || st.st_dev != placed.dev || st.st_ino != placed.ino) return false;
  if (placed.how != Placement::How::kMoved) return unlinkat(to.dir, to.name.c_str(), 0) == 0;
  Placement back;
  if (!PutInPlace(to, from, st.st_dev, st.st_ino, S_ISDIR(st.st_mode), back)) return false;
  EndPlacement(to, back);
  return true;
}

bool TakeBackCreated(const At& at, int fd) {
  struct stat mine;
  if (fstat(fd, &mine) != 0 || !Names(at, mine.st_dev, mine.st_ino)) return false;
  return unlinkat(at.dir, at.name.c_str(), 0) == 0;
}

void BeforeEntryChange(const std::string& dirHost, const std::string& name) {
  if (race) race(dirHost, name);
}

}  // namespace dos::detail

namespace dos::testing {

void RefuseNoReplace(bool renames, bool links) {
  detail::noReplaceRefused = renames;
  detail::linksRefused = links;
}

void SetEntryRace(EntryRace hook) { detail::race = hook; }

}  // namespace dos::testing
