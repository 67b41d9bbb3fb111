// Create, open, read, write, seek, close, and file date and time.
#include "dosapi/drives/handles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/noreplace.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/drives/staging.h"

namespace dos {

using namespace detail;

namespace {

struct OpenFile {
  bool used = false;
  int fd = -1;
  int drive = 0;
  uint8_t access = 0;           // 0 read, 1 write, 2 both
  bool writeProtected = false;  // opened on a ro drive or read-only host file system
  std::string host;             // host path
  bool staged = false;          // a file being written to take its name (staging.h)
  bool readAhead = false;       // told that it is read through to the end (a copy's source)
  int8_t ownPipe = -1;          // as a copy's destination: written through our pipe (1) or
                                // copy_file_range first (0); -1 until looked at
};

constexpr int kFirstHandle = 5;
constexpr int kMaxHandles = 255;
OpenFile files[kMaxHandles];

OpenFile* Lookup(Handle h) {
  if (h < kFirstHandle || h >= kMaxHandles || !files[h].used) return nullptr;
  return &files[h];
}

int FreeSlot() {
  for (int h = kFirstHandle; h < kMaxHandles; ++h) {
    if (!files[h].used) return h;
  }
  return -1;
}

Handle Enter(int fd, int drive, uint8_t access, bool wp, std::string host) {
  int h = FreeSlot();
  files[h] = {true, fd, drive, access, wp, std::move(host)};
  return h;
}

// Takes one I/O error of the test seam, if one is armed on the drive.
bool SeamFails(int drive) {
  if (drives[drive].failIo <= 0) return false;
  --drives[drive].failIo;
  return true;
}

bool IsReadOnlyFile(const DosPath& p) { return AttributesOf(p.host, p.st) & kAttrReadOnly; }

// The modification time of an open file; its access time stays.
Result SetModified(Handle handle, const struct timespec& mtime) {
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  if (f->writeProtected || WriteProtected(f->drive)) return Critical(kWriteProtect);
  const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
  if (futimens(f->fd, times) != 0) {
    if (errno == EROFS || errno == EIO) return WriteFailure(errno);
    return Result::Error(kAccessDenied);
  }
  return Result::Ok();
}

// A pipe of the process's own, for copies that the host makes between two
// files only through one: between two file systems, and on file systems
// without a copy of their own (OwnPipeFaster). The source's pages go into
// it by reference and are written from it, with no block in the program.
// Its size is the size of each write: 256 KiB writes fill a page cache in
// larger pages than the 128 KiB of a read and a write or the 64 KiB of the
// kernel's own pipe, faster to write, and the copy faster to read and to
// delete later.
// A child made by fork opens a pipe of its own rather than share this one.
struct CopyPipe {
  int out = -1;  // the end read from
  int in = -1;   // the end written to
  pid_t owner = 0;
  size_t size = 0;
};
CopyPipe copyPipe;
constexpr int kPipeBytes = 256 * 1024;

void DropCopyPipe() {
  if (copyPipe.out >= 0) close(copyPipe.out);
  if (copyPipe.in >= 0) close(copyPipe.in);
  copyPipe = CopyPipe();
}

bool OpenCopyPipe() {
  const pid_t self = getpid();
  if (copyPipe.out >= 0 && copyPipe.owner == self) return true;
  DropCopyPipe();
  int ends[2];
  // Never waited on: a pipe found empty or full where it should not be is
  // a failure, not a hang.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  int size = fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
  if (size <= 0) size = fcntl(ends[1], F_GETPIPE_SZ);
  if (size <= 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  copyPipe = {ends[0], ends[1], self, static_cast<size_t>(size)};
  return true;
}

// Returned by CopyThroughPipe when the source's position could not be
// put back after a failure: only the end of the copy is left.
constexpr int kLostPlace = -1;

// Copies up to `count` bytes from the position of `from` to that of `to`
// through the pipe, moving both positions by the bytes written, `moved`.
// 0, or the errno of the failure (or kLostPlace); fewer than `count` and 0
// where the source ended.
int CopyThroughPipe(int from, int to, uint64_t count, uint64_t& moved) {
  moved = 0;
  if (!OpenCopyPipe()) return errno;
  while (moved < count) {
    const size_t ask = count - moved < copyPipe.size ? static_cast<size_t>(count - moved) : copyPipe.size;
    const ssize_t got = splice(from, nullptr, copyPipe.in, nullptr, ask, SPLICE_F_MOVE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    ssize_t put = 0;
    while (put < got) {
      const ssize_t n = splice(copyPipe.out, nullptr, to, nullptr, static_cast<size_t>(got - put), SPLICE_F_MOVE);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = n < 0 ? errno : EIO;
        // What stays in the pipe was never written: the source goes back
        // to it, and the pipe, not emptied, is made anew.
        moved += static_cast<uint64_t>(put);
        DropCopyPipe();
        return lseek(from, -static_cast<off_t>(got - put), SEEK_CUR) < 0 ? kLostPlace : err;
      }
      put += n;
    }
    moved += static_cast<uint64_t>(got);
  }
  return 0;
}

// Whether a copy into the file of `fd` is faster through our pipe than by
// copy_file_range: on file systems that have no copy of their own (no
// shared extents, no copy made by a server), where the kernel copies from
// file to file through a pipe of 64 KiB. 1 GiB on one ext4: 370 ms
// against 430. Any other file system keeps copy_file_range, which may
// share the extents or copy on the server in a moment.
bool OwnPipeFaster(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC;
}

bool FullDisk(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

}  // namespace

namespace detail {

std::string KeptSpelling(const std::string& dirHost, const std::string& dos, const std::string& host) {
  if (host.empty() || host == dos) return dos;
  struct stat st;
  if (lstat(JoinHost(dirHost, host).c_str(), &st) == 0) return dos;
  return NameIfAddedTo(dirHost, host) == dos ? host : dos;
}

Result CreateKeeping(std::string_view path, uint16_t attributes, const std::string& keepHost, Handle& handle,
                     bool onlyNew) {
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash) return Result::Error(kPathNotFound);
  if (p.name.empty()) return Result::Error(kAccessDenied);
  if (p.form != NameForm::kOk) return Result::Error(kFileNotFound);
  if (attributes & (kAttrVolume | kAttrDirectory)) return Result::Error(kAccessDenied);
  if (p.found) {
    if (onlyNew) return Result::Error(kFileExists);
    uint8_t attr = AttributesOf(p.host, p.st);
    if (S_ISDIR(p.st.st_mode) || (attr & kAttrReadOnly)) return Result::Error(kAccessDenied);
    if ((attr & kAttrHidden) && !(attributes & kAttrHidden)) return Result::Error(kAccessDenied);
  }
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  if (FreeSlot() < 0) return Result::Error(kTooManyOpenFiles);
  std::string host = p.found ? p.host : KeptSpelling(p.dirHost, p.name, keepHost);
  std::string hostPath = JoinHost(p.dirHost, host);
  int fd;
  if (p.found) {
    fd = open(hostPath.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    // Emptying frees the data whatever the number of links.
    if (fd >= 0 && S_ISREG(p.st.st_mode)) GiveSpace(p.drive, static_cast<uint64_t>(p.st.st_size));
  } else {
    // Where the name was free the file is new, never one that came
    // meanwhile (O_EXCL; nor is a dangling link followed to make a file
    // elsewhere), and never beside one of its name in another spelling.
    BeforeEntryChange(p.dirHost, host);
    fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat there;
    // A dangling link is no file, and nothing is made through it.
    if (fd < 0 && errno == EEXIST && (lstat(hostPath.c_str(), &there) != 0 || !S_ISLNK(there.st_mode))) {
      NoteNameFoundTaken();
      return Result::Error(kFileExists);
    }
    if (fd >= 0 && AnotherSpellingAppeared(p.dirHost, p.name, host)) {
      DirStamp stamp = StampOf(p);
      if (TakeBackCreated({AT_FDCWD, hostPath}, fd)) NoteRemoved(stamp, p.name);
      close(fd);
      return Result::Error(kFileExists);
    }
  }
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return Result::Error(kPathNotFound);
    if (err == EROFS || err == EIO) return WriteFailure(err);
    if (err == EMFILE || err == ENFILE) return Result::Error(kTooManyOpenFiles);
    return Result::Error(kAccessDenied);
  }
  if (attributes & kAttrReadOnly) {
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  }
  handle = Enter(fd, p.drive, 2, false, hostPath);
  return Result::Ok();
}

Result CopyInHost(Handle from, Handle to, uint32_t count, uint32_t& moved, bool& full) {
  moved = 0;
  full = false;
  OpenFile* src = Lookup(from);
  OpenFile* dst = Lookup(to);
  if (!src || !dst) return Result::Error(kInvalidHandle);
  if (src->access == 1 || dst->access == 0) return Result::Error(kAccessDenied);
  if (dst->writeProtected) return Critical(kWriteProtect);
  if (SeamFails(src->drive)) return Critical(kReadFault);
  if (SeamFails(dst->drive)) return Critical(kWriteFault);
  // On a free= drive the copy stops where the space does; the position and
  // size of the destination tell how far that is.
  const Drive& d = drives[dst->drive];
  uint64_t allowed = count;
  uint64_t start = 0, size = 0;
  if (d.limited) {
    struct stat st;
    off_t pos = lseek(dst->fd, 0, SEEK_CUR);
    if (pos < 0 || fstat(dst->fd, &st) != 0) return Critical(kGeneralFailure);
    start = static_cast<uint64_t>(pos);
    size = static_cast<uint64_t>(st.st_size);
    const uint64_t growth = start + count > size ? start + count - size : 0;
    if (growth > d.available) {
      const uint64_t over = growth - d.available;
      allowed = over >= allowed ? 0 : allowed - over;
    }
  }
  // Read through to the end: a larger read-ahead, as cp asks, for a
  // source not in the page cache.
  if (!src->readAhead) {
    (void)posix_fadvise(src->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    src->readAhead = true;
  }
  if (dst->ownPipe < 0) dst->ownPipe = OwnPipeFaster(dst->fd) ? 1 : 0;
  bool refused = false, lost = false;
  bool throughPipe = dst->ownPipe == 1;
  while (!throughPipe && moved < allowed) {
    ssize_t n = copy_file_range(src->fd, nullptr, dst->fd, nullptr, allowed - moved, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      full = FullDisk(errno);
      // Not between these two (two file systems): through the pipe.
      throughPipe = !full;
      break;
    }
    if (n == 0) break;
    moved += static_cast<uint32_t>(n);
  }
  if (throughPipe) {
    uint64_t piped = 0;
    const int err = CopyThroughPipe(src->fd, dst->fd, allowed - moved, piped);
    moved += static_cast<uint32_t>(piped);
    full = FullDisk(err);
    lost = err == kLostPlace;
    // Any other failure is told by a read and a write, from where it
    // stopped.
    refused = err != 0 && !full && !lost;
  }
  if (d.limited) {
    const uint64_t end = start + moved;
    if (end > size) TakeSpace(dst->drive, end - size);
    // Stopped by the limit: full when the source has more to give.
    if (moved == allowed && allowed < count) {
      struct stat st;
      off_t pos = lseek(src->fd, 0, SEEK_CUR);
      full = pos < 0 || fstat(src->fd, &st) != 0 || st.st_size > pos;
    }
  }
  if (lost) return Critical(kGeneralFailure);
  return refused ? Result::Error(kInvalidFunction) : Result::Ok();
}

Result SetFileDateTimeOf(Handle handle, uint16_t time, uint16_t date, const struct timespec& exact) {
  uint16_t exactTime = 0, exactDate = 0;
  PackTime(exact.tv_sec, exactTime, exactDate);
  if (exactTime != time || exactDate != date) return SetFileDateTime(handle, time, date);
  return SetModified(handle, exact);
}

Handle EnterStaged(int fd, int drive, const std::string& hostPath) {
  if (FreeSlot() < 0) return -1;
  Handle h = Enter(fd, drive, 2, false, hostPath);
  files[h].staged = true;
  return h;
}

int HostFd(Handle handle) {
  OpenFile* f = Lookup(handle);
  return f ? f->fd : -1;
}

std::string HostPathOf(Handle handle) {
  OpenFile* f = Lookup(handle);
  return f ? f->host : std::string();
}

}  // namespace detail

Result Create(std::string_view path, uint16_t attributes, Handle& handle) {
  return CreateKeeping(path, attributes, std::string(), handle);
}

Result CreateNew(std::string_view path, uint16_t attributes, Handle& handle) {
  return CreateKeeping(path, attributes, std::string(), handle, true);
}

Result Open(std::string_view path, uint8_t mode, Handle& handle) {
  uint8_t access = mode & 7;
  if (access > 2) return Result::Error(kInvalidAccess);
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash) return Result::Error(kPathNotFound);
  if (p.name.empty()) return Result::Error(kAccessDenied);
  if (p.form != NameForm::kOk || !p.found) return Result::Error(kFileNotFound);
  if (S_ISDIR(p.st.st_mode)) return Result::Error(kAccessDenied);
  if (access != 0 && IsReadOnlyFile(p)) return Result::Error(kAccessDenied);
  if (FreeSlot() < 0) return Result::Error(kTooManyOpenFiles);
  std::string hostPath = p.HostPath();
  bool wp = access != 0 && WriteProtected(p.drive);
  int flags = (access == 0 || wp) ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  int fd = open(hostPath.c_str(), flags | O_CLOEXEC);
  if (fd < 0 && errno == EROFS) {
    // A read-only file system opens for reading; the writes report it.
    wp = true;
    fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return Result::Error(kFileNotFound);
    if (err == EMFILE || err == ENFILE) return Result::Error(kTooManyOpenFiles);
    if (err == EIO) return ReadFailure(err);
    return Result::Error(kAccessDenied);
  }
  handle = Enter(fd, p.drive, access, wp, hostPath);
  return Result::Ok();
}

Result Close(Handle handle) {
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  if (f->staged) DiscardStaged(handle, f->fd);
  int rc = close(f->fd);
  int err = errno;
  *f = OpenFile();
  if (rc != 0 && err == EIO) return WriteFailure(err);
  return Result::Ok();
}

Result Read(Handle handle, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  if (f->access == 1) return Result::Error(kAccessDenied);
  if (SeamFails(f->drive)) return Critical(kReadFault);
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(f->fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return Result::Ok();
}

Result Write(Handle handle, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  if (f->access == 0) return Result::Error(kAccessDenied);
  if (f->writeProtected) return Critical(kWriteProtect);
  if (SeamFails(f->drive)) return Critical(kWriteFault);
  const Drive& d = drives[f->drive];
  // The position and size matter only to a write of nothing and to free=.
  uint64_t size = 0, start = 0;
  off_t pos = 0;
  if (count == 0 || d.limited) {
    struct stat st;
    pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || fstat(f->fd, &st) != 0) return Critical(kGeneralFailure);
    size = static_cast<uint64_t>(st.st_size);
    start = static_cast<uint64_t>(pos);
  }
  if (count == 0) {
    // DOS: a write of nothing sets the file's length to the position.
    if (ftruncate(f->fd, pos) != 0) return WriteFailure(errno);
    if (start > size) TakeSpace(f->drive, start - size);
    if (start < size) GiveSpace(f->drive, size - start);
    return Result::Ok();
  }
  uint64_t allowed = count;
  if (d.limited) {
    uint64_t end = start + count;
    uint64_t growth = end > size ? end - size : 0;
    if (growth > d.available) {
      uint64_t over = growth - d.available;
      allowed = over >= allowed ? 0 : allowed - over;
    }
  }
  const char* in = static_cast<const char*>(buffer);
  while (done < allowed) {
    ssize_t n = write(f->fd, in + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;  // a full disk: a short write
      return WriteFailure(errno);
    }
    done += static_cast<uint32_t>(n);
  }
  if (d.limited && start + done > size) TakeSpace(f->drive, start + done - size);
  return Result::Ok();
}

Result Seek(Handle handle, int32_t offset, uint8_t origin, uint32_t& position) {
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  if (origin > 2) return Result::Error(kInvalidFunction);
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t pos = lseek(f->fd, offset, whence);
  if (pos < 0) return Result::Error(kInvalidFunction);
  position = static_cast<uint32_t>(pos);
  return Result::Ok();
}

Result GetFileDateTime(Handle handle, uint16_t& time, uint16_t& date) {
  OpenFile* f = Lookup(handle);
  if (!f) return Result::Error(kInvalidHandle);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return ReadFailure(errno);
  PackTime(st.st_mtime, time, date);
  return Result::Ok();
}

Result SetFileDateTime(Handle handle, uint16_t time, uint16_t date) {
  return SetModified(handle, {UnpackTime(time, date), 0});
}

}  // namespace dos
