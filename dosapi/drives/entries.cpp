// Attributes, delete, rename and host identity of named entries.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/resolve.h"

namespace dos {

using namespace detail;

namespace {

Result ChangeFailure(int err) {
  if (err == ENOENT) return Result::Error(kFileNotFound);
  if (err == ENOTDIR) return Result::Error(kPathNotFound);
  if (err == EROFS || err == EIO) return WriteFailure(err);
  return Result::Error(kAccessDenied);
}

// The existing entry that a name call works on: a trailing "\" and a
// wildcard are no path, a missing name is no file.
Result ResolveEntry(std::string_view path, DosPath& p) {
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash) return Result::Error(kPathNotFound);
  if (p.name.empty()) return Result::Ok();
  if (p.form == NameForm::kWild) return Result::Error(kPathNotFound);
  if (p.form != NameForm::kOk || !p.found) return Result::Error(kFileNotFound);
  return Result::Ok();
}

}  // namespace

Result GetAttributes(std::string_view path, uint16_t& attributes) {
  DosPath p;
  Result r = ResolveEntry(path, p);
  if (!r.ok()) return r;
  attributes = p.name.empty() ? kAttrDirectory : AttributesOf(p.host, p.st);
  return Result::Ok();
}

Result SetAttributes(std::string_view path, uint16_t attributes) {
  DosPath p;
  Result r = ResolveEntry(path, p);
  if (!r.ok()) return r;
  if (p.name.empty()) return Result::Error(kAccessDenied);
  bool isDir = S_ISDIR(p.st.st_mode);
  if ((attributes & (kAttrVolume | 0xC0)) || ((attributes & kAttrDirectory) && !isDir)) {
    return Result::Error(kAccessDenied);
  }
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  // Only the read-only bit has a host form, and only on files: it is the
  // owner's write permission.
  if (isDir) return Result::Ok();
  mode_t mode = p.st.st_mode & 07777;
  mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (wanted != mode && chmod(p.HostPath().c_str(), wanted) != 0) return ChangeFailure(errno);
  return Result::Ok();
}

Result Delete(std::string_view path) {
  DosPath p;
  Result r = ResolveEntry(path, p);
  if (!r.ok()) return r;
  if (p.name.empty()) return Result::Error(kAccessDenied);
  if (S_ISDIR(p.st.st_mode)) return Result::Error(kAccessDenied);
  // DOS's delete looks only for plain, read-only and archived files: a
  // hidden or system file (a user's dotfile) is not found, so never lost.
  const uint8_t attr = AttributesOf(p.host, p.st);
  if (attr & (kAttrHidden | kAttrSystem)) return Result::Error(kFileNotFound);
  if (attr & kAttrReadOnly) return Result::Error(kAccessDenied);
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  DirStamp stamp = StampOf(p);
  struct stat link;
  bool lastLink = lstat(p.HostPath().c_str(), &link) == 0 && S_ISREG(link.st_mode) && link.st_nlink == 1;
  if (unlink(p.HostPath().c_str()) != 0) return ChangeFailure(errno);
  if (lastLink) GiveSpace(p.drive, static_cast<uint64_t>(link.st_size));
  NoteRemoved(stamp, p.name);
  return Result::Ok();
}

Result Rename(std::string_view from, std::string_view to) {
  int fromDrive = DriveOfPath(from);
  int toDrive = DriveOfPath(to);
  if (fromDrive < 0 || toDrive < 0) return Result::Error(kInvalidDrive);
  if (fromDrive != toDrive) return Result::Error(kNotSameDevice);
  DosPath src, dst;
  // Whether the source is a directory is all a rename needs of it: a
  // current table's reading tells that of a file without a look.
  Result r = Resolve(from, src, Look::kKind);
  if (!r.ok()) return r;
  if (src.form == NameForm::kWild) return Result::Error(kPathNotFound);
  if (src.trailingSlash) return Result::Error(kPathNotFound);
  if (src.name.empty()) return Result::Error(kAccessDenied);
  if (src.form != NameForm::kOk || !src.found) return Result::Error(kFileNotFound);
  r = Resolve(to, dst);
  if (!r.ok()) return r;
  if (dst.trailingSlash || dst.form != NameForm::kOk) return Result::Error(kPathNotFound);
  if (dst.name.empty() || dst.found) return Result::Error(kAccessDenied);
  bool isDir = S_ISDIR(src.st.st_mode);
  if (isDir) {
    if (HoldsCurrentDir(src.st)) return Result::Error(kCurrentDirectory);
    struct stat a, b;
    bool sameParent = stat(src.dirHost.c_str(), &a) == 0 && stat(dst.dirHost.c_str(), &b) == 0 &&
                      a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!sameParent) return Result::Error(kAccessDenied);
  }
  if (WriteProtected(src.drive)) return Critical(kWriteProtect);
  // A file that keeps its DOS name keeps its host spelling, where that
  // spelling is free in the destination and gets the same DOS name there.
  // The destination's table tells; should the spelling be taken after all
  // (an entry the table does not know), the file goes under its DOS name.
  std::string host = dst.name;
  if (dst.name == src.name && src.host != dst.name && NameIfAddedTo(dst.dirHost, src.host) == dst.name) {
    host = src.host;
  }
  DirStamp fromStamp = StampOf(src);
  DirStamp toStamp = StampOf(dst);
  // Relative to the directories the lookups have just confirmed, when their
  // tables hold them open: no walk of the host paths again.
  int fromFd = src.dirKnown ? HeldDirFd(src.dirHost, src.dirSt) : -1;
  int toFd = dst.dirKnown ? HeldDirFd(dst.dirHost, dst.dirSt) : -1;
  std::string fromPath = fromFd >= 0 ? src.host : src.HostPath();
  // RENAME_NOREPLACE: nothing on the host is ever written over.
  auto renameTo = [&](const std::string& name) {
    std::string toPath = toFd >= 0 ? name : JoinHost(dst.dirHost, name);
    return renameat2(fromFd >= 0 ? fromFd : AT_FDCWD, fromPath.c_str(), toFd >= 0 ? toFd : AT_FDCWD, toPath.c_str(),
                     RENAME_NOREPLACE) == 0;
  };
  bool renamed = renameTo(host);
  if (!renamed && errno == EEXIST && host != dst.name) {
    host = dst.name;
    renamed = renameTo(host);
  }
  if (!renamed) {
    int err = errno;
    if (err == EEXIST) return Result::Error(kAccessDenied);
    if (err == EXDEV) return Result::Error(kNotSameDevice);
    return ChangeFailure(err);
  }
  if (isDir) NoteDirectoryChange();
  // A file the reading told of as such is still one where it went.
  NoteMoved(fromStamp, src.name, toStamp, host, src.seen == Seen::kKind ? EntryKind::kFile : EntryKind::kUnknown);
  return Result::Ok();
}

bool SameHostEntry(std::string_view a, std::string_view b) {
  DosPath pa, pb;
  if (!Resolve(a, pa).ok() || !Resolve(b, pb).ok()) return false;
  if (pa.form != NameForm::kOk || pb.form != NameForm::kOk) return false;
  if ((!pa.name.empty() && !pa.found) || (!pb.name.empty() && !pb.found)) return false;
  return pa.st.st_dev == pb.st.st_dev && pa.st.st_ino == pb.st.st_ino;
}

}  // namespace dos
