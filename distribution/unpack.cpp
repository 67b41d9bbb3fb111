#include "distribution/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "distribution/entrycheck.h"
#include "distribution/hostio.h"
#include "distribution/leftovers.h"
#include "distribution/reader.h"
#include "distribution/unpacklock.h"

namespace dist {
namespace {

struct DirTime {
  std::vector<std::string> parts;
  struct timespec mtime;
};

std::string Failure(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + std::strerror(errno);
}

// The state of one run: the directory that every name is relative to, and
// the last parent directory opened, which the next entry usually shares.
struct Run {
  int root = -1;
  std::vector<std::string> parentParts;
  int parentFd = -1;
  int parentLock = -1;  // the lock of parentFd below root (unpacklock.h)
  std::vector<DirTime> dirTimes;
  bool unnamedFiles = true;      // see OpenForData
  bool linkThroughProc = false;  // see LinkUnnamed
  NameSet* names = nullptr;
  std::string* note = nullptr;

  ~Run() { LeaveParent(); }

  void LeaveParent() {
    UnlockUnpacking(parentFd, parentLock);
    parentLock = -1;
    if (parentFd >= 0) close(parentFd);
    parentFd = -1;
  }
};

// Opens the directory of the first count components below root, one
// component at a time and never through a symbolic link; makes the missing
// ones when create is set (the last with mode lastMode).
int OpenDir(int root, const std::vector<std::string>& parts, size_t count, bool create, mode_t lastMode,
            std::string* err) {
  int cur = root;
  for (size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    int next = openat(cur, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      mode_t mode = i + 1 == count ? lastMode : 0755;
      if (mkdirat(cur, name, mode) != 0 && errno != EEXIST) {
        *err = Failure("cannot make the directory", JoinedPath(parts, i + 1));
        if (cur != root) close(cur);
        return -1;
      }
      next = openat(cur, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      struct stat st;
      if (errno == ELOOP ||
          (errno == ENOTDIR && fstatat(cur, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
        *err = JoinedPath(parts, i + 1) + " is a symbolic link, which the unpacker does not follow";
      } else if (errno == ENOTDIR) {
        *err = JoinedPath(parts, i + 1) + " is in the way: it is not a directory";
      } else {
        *err = Failure("cannot open the directory", JoinedPath(parts, i + 1));
      }
      if (cur != root) close(cur);
      return -1;
    }
    if (cur != root) close(cur);
    cur = next;
  }
  return cur == root ? dup(root) : cur;
}

// The directory that holds the entry, opened once for a run of entries in
// the same directory.
int ParentOf(Run& run, const std::vector<std::string>& parts, std::string* err) {
  const size_t count = parts.size() - 1;
  if (run.parentFd >= 0 && run.parentParts.size() == count &&
      std::equal(parts.begin(), parts.begin() + static_cast<long>(count), run.parentParts.begin())) {
    return run.parentFd;
  }
  run.LeaveParent();
  run.parentFd = OpenDir(run.root, parts, count, true, 0755, err);
  run.parentParts.assign(parts.begin(), parts.begin() + static_cast<long>(count));
  if (run.parentFd < 0) {
    run.parentParts.clear();
    return -1;
  }
  // Another unpacking that writes in this directory is waited for (the
  // current directory's lock is the caller's): it may have a file under a
  // temporary name here, which the clearing below would take from it.
  if (count > 0) {
    run.parentLock = LockForUnpacking(run.parentFd, err);
    if (run.parentLock < 0) {
      *err = JoinedPath(parts, count) + ": " + *err;
      run.LeaveParent();
      run.parentParts.clear();
      return -1;
    }
    std::string why;
    if (run.names->FirstWriteIn(parts, count) && !RemoveLeftovers(run.parentFd, &why) && run.note->empty()) {
      *run.note = JoinedPath(parts, count) + ": " + why;
    }
  }
  return run.parentFd;
}

bool WriteData(struct archive* a, int out, int64_t size, const std::string& shown, std::string* err) {
  int64_t end = 0;
  for (;;) {
    const void* buf = nullptr;
    size_t len = 0;
    la_int64_t offset = 0;
    int r = archive_read_data_block(a, &buf, &len, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      *err = ArchiveError(a) + " (in " + shown + ")";
      return false;
    }
    // The look (ReadContents) refuses a file with holes; one met here is
    // never made a hole in the file written.
    if (offset != end) {
      *err = shown + ": its data has a hole, as a sparse file's";
      return false;
    }
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
      ssize_t n = pwrite(out, p, len, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        *err = Failure("cannot write", shown);
        return false;
      }
      p += n;
      len -= static_cast<size_t>(n);
      offset += n;
    }
    end = offset;
  }
  if (end != size) {
    *err = shown + ": its data holds " + std::to_string(end) + " bytes, not the " + std::to_string(size) +
           " its size tells";
    return false;
  }
  return true;
}

// Opens the file that an entry's data is written to before it takes its
// name: unnamed in dir where the file system allows (a kill then leaves
// nothing behind), otherwise under its temporary name. -1 with errno.
int OpenForData(const Run& run, int dir, const std::string& part, mode_t mode, bool* unnamed) {
  int out = run.unnamedFiles ? openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode) : -1;
  *unnamed = out >= 0;
  if (out >= 0 || (run.unnamedFiles && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return out;
  // Locked while it is written, so that a program clearing leftovers in
  // this directory (the drive layer's copies do) leaves it; the lock goes
  // on before the name is trusted, and should a cleanup have taken the file
  // first, it is made again.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int tries = 0; tries < 8; ++tries) {
    out = openat(dir, part.c_str(), flags, mode);
    // What a killed run left under the temporary name goes first.
    if (out < 0 && errno == EEXIST && RemoveUnlessHeld(dir, part.c_str())) out = openat(dir, part.c_str(), flags, mode);
    if (out < 0) return -1;
    struct stat own, there;
    if (flock(out, LOCK_EX | LOCK_NB) == 0 && fstat(out, &own) == 0 &&
        fstatat(dir, part.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && own.st_dev == there.st_dev &&
        own.st_ino == there.st_ino) {
      return out;
    }
    close(out);
  }
  errno = EAGAIN;
  return -1;
}

// Gives the unnamed file out a name in dir; the name must be free. Older
// kernels let only a privileged process link a descriptor itself, so the
// path of the descriptor in /proc stands in from the first refusal on.
int LinkUnnamed(Run& run, int out, int dir, const std::string& name) {
  if (!run.linkThroughProc) {
    if (linkat(out, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    run.linkThroughProc = true;
  }
  const std::string proc = "/proc/self/fd/" + std::to_string(out);
  return linkat(AT_FDCWD, proc.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Renames the file from its temporary name to its own, in one step over
// whatever holds that name but a directory.
bool RenameInPlace(int dir, const std::string& part, const std::string& name, const std::string& shown,
                   std::string* err) {
  if (renameat(dir, part.c_str(), dir, name.c_str()) == 0) return true;
  *err = errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST ? shown + " is in the way: it is a directory"
                                                                  : Failure("cannot put in place", shown);
  unlinkat(dir, part.c_str(), 0);
  return false;
}

// Gives the written unnamed file its name. A name that is taken (an
// earlier file, a link) is replaced in one step: the file is linked under
// its temporary name and renamed over it.
bool LinkInPlace(Run& run, int out, int dir, const std::string& part, const std::string& name, const std::string& shown,
                 std::string* err) {
  if (LinkUnnamed(run, out, dir, name) == 0) return true;
  if (errno == EEXIST) {
    int r = LinkUnnamed(run, out, dir, part);
    // What a killed run left under the temporary name goes first.
    if (r != 0 && errno == EEXIST && unlinkat(dir, part.c_str(), 0) == 0) r = LinkUnnamed(run, out, dir, part);
    if (r == 0) return RenameInPlace(dir, part, name, shown, err);
  }
  *err = Failure("cannot put in place", shown);
  return false;
}

bool WriteFile(struct archive* a, struct archive_entry* e, Run& run, const std::vector<std::string>& parts,
               std::string* err) {
  const std::string shown = JoinedPath(parts, parts.size());
  const int dir = ParentOf(run, parts, err);
  if (dir < 0) return false;
  const std::string& name = parts.back();
  const std::string part = PartName(name);
  bool unnamed = false;
  const int out = OpenForData(run, dir, part, archive_entry_perm(e) & 0777, &unnamed);
  if (out < 0) {
    *err = Failure("cannot create", shown);
    return false;
  }
  bool ok = WriteData(a, out, archive_entry_size_is_set(e) ? archive_entry_size(e) : 0, shown, err);
  if (ok && archive_entry_mtime_is_set(e)) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = archive_entry_mtime(e);
    times[1].tv_nsec = archive_entry_mtime_nsec(e);
    if (futimens(out, times) != 0) {
      *err = Failure("cannot set the date and time of", shown);
      ok = false;
    }
  }
  if (unnamed) {
    // Linked while it is open; an error that only its closing reports
    // takes the name away again.
    ok = ok && LinkInPlace(run, out, dir, part, name, shown, err);
    if (close(out) != 0 && ok) {
      *err = Failure("cannot write", shown);
      unlinkat(dir, name.c_str(), 0);
      ok = false;
    }
    return ok;
  }
  if (close(out) != 0 && ok) {
    *err = Failure("cannot write", shown);
    ok = false;
  }
  if (!ok) {
    unlinkat(dir, part.c_str(), 0);
    return false;
  }
  return RenameInPlace(dir, part, name, shown, err);
}

bool MakeDir(struct archive_entry* e, Run& run, const std::vector<std::string>& parts, std::string* err) {
  const mode_t mode = (archive_entry_perm(e) & 0777) | 0700;
  int fd = OpenDir(run.root, parts, parts.size(), true, mode, err);
  if (fd < 0) return false;
  close(fd);
  if (archive_entry_mtime_is_set(e)) {
    DirTime d;
    d.parts = parts;
    d.mtime.tv_sec = archive_entry_mtime(e);
    d.mtime.tv_nsec = archive_entry_mtime_nsec(e);
    run.dirTimes.push_back(std::move(d));
  }
  return true;
}

// Directories get their dates last, when no file is made in them any more.
bool SetDirTimes(Run& run, std::string* err) {
  for (auto it = run.dirTimes.rbegin(); it != run.dirTimes.rend(); ++it) {
    int fd = OpenDir(run.root, it->parts, it->parts.size(), false, 0, err);
    if (fd < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = it->mtime;
    const int r = futimens(fd, times);
    close(fd);
    if (r != 0) {
      *err = Failure("cannot set the date and time of", JoinedPath(it->parts, it->parts.size()));
      return false;
    }
  }
  return true;
}

}  // namespace

bool UnpackArchive(int fd, const Trailer& t, int dirfd, NameSet& names, std::string* note, std::string* err,
                   bool unnamedFiles) {
  ArchiveReader reader;
  if (!reader.Open(fd, t, err)) return false;
  struct archive* a = reader.get();
  Run run;
  run.root = dirfd;
  run.unnamedFiles = unnamedFiles;
  run.names = &names;
  run.note = note;
  std::vector<std::string> parts;
  for (;;) {
    struct archive_entry* e = nullptr;
    const Next next = NextEntry(a, &e, err);
    if (next == Next::kBroken) return false;
    if (next == Next::kEnd) break;
    std::string why = RefusalOf(e, parts);
    if (!why.empty()) {
      *err = RefusedLine(e, why);
      return false;
    }
    if (parts.empty()) continue;  // the current directory itself
    const bool ok =
        archive_entry_filetype(e) == AE_IFDIR ? MakeDir(e, run, parts, err) : WriteFile(a, e, run, parts, err);
    if (!ok) return false;
  }
  // Its lock file goes first: removing it would change the date again.
  run.LeaveParent();
  return SetDirTimes(run, err);
}

}  // namespace dist
