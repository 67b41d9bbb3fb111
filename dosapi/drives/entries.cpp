// Attributes, delete, rename and host identity of named entries.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/noreplace.h"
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

namespace {

// Where a lookup left an entry: relative to the directory its table holds
// open, when it does. Good until the tables next change.
At EntryAt(const DosPath& p, const std::string& name) {
  const int fd = p.dirKnown ? HeldDirFd(p.dirHost, p.dirSt) : -1;
  return fd >= 0 ? At{fd, name} : At{AT_FDCWD, JoinHost(p.dirHost, name)};
}

// The host file a found entry is (the entry itself, a link not followed):
// what the lookup saw, else what the directory's reading told, else a look.
void IdentityOf(const DosPath& p, dev_t& dev, ino_t& ino) {
  struct stat st;
  if (p.seen != Seen::kKind) {
    dev = p.st.st_dev;
    ino = p.st.st_ino;
    return;
  }
  ino = KnownInode(p.dirHost, p.host);
  if (ino != 0 && KeptDirStatus(p.dirHost, st)) {
    dev = st.st_dev;
    return;
  }
  const At at = EntryAt(p, p.host);
  ino = fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
  dev = st.st_dev;
}

// The source of a rename as both renames take it.
Result ResolveSource(std::string_view from, DosPath& src) {
  // Whether the source is a directory is all a rename needs of it: a
  // current table's reading tells that of a file without a look.
  Result r = Resolve(from, src, Look::kKind);
  if (!r.ok()) return r;
  if (src.form == NameForm::kWild) return Result::Error(kPathNotFound);
  if (src.trailingSlash) return Result::Error(kPathNotFound);
  if (src.name.empty()) return Result::Error(kAccessDenied);
  if (src.form != NameForm::kOk || !src.found) return Result::Error(kFileNotFound);
  return Result::Ok();
}

Result RenameFailure(int err) {
  if (err == EXDEV) return Result::Error(kNotSameDevice);
  return ChangeFailure(err);
}

// Both paths of a rename on one drive, resolved, and the new name's form
// checked as every rename checks it.
Result ResolveRename(std::string_view from, std::string_view to, DosPath& src, DosPath& dst) {
  int fromDrive = DriveOfPath(from);
  int toDrive = DriveOfPath(to);
  if (fromDrive < 0 || toDrive < 0) return Result::Error(kInvalidDrive);
  if (fromDrive != toDrive) return Result::Error(kNotSameDevice);
  Result r = ResolveSource(from, src);
  if (!r.ok()) return r;
  r = Resolve(to, dst);
  if (!r.ok()) return r;
  if (dst.trailingSlash || dst.form != NameForm::kOk) return Result::Error(kPathNotFound);
  if (dst.name.empty()) return Result::Error(kAccessDenied);
  return Result::Ok();
}

}  // namespace

Result Rename(std::string_view from, std::string_view to) {
  DosPath src, dst;
  Result r = ResolveRename(from, to, src, dst);
  if (!r.ok()) return r;
  if (dst.found) return Result::Error(kAccessDenied);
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
  // The destination's table tells; should a long spelling be taken after
  // all (an entry the table does not know yet), the file goes under its
  // DOS name. A plain one taken is the name itself taken.
  std::string host = dst.name;
  if (dst.name == src.name && src.host != dst.name && NameIfAddedTo(dst.dirHost, src.host) == dst.name) {
    host = src.host;
  }
  dev_t dev = 0;
  ino_t ino = 0;
  IdentityOf(src, dev, ino);
  DirStamp fromStamp = StampOf(src);
  DirStamp toStamp = StampOf(dst);
  // Nothing on the host is ever written over.
  BeforeEntryChange(dst.dirHost, host);
  Placement placed;
  bool done = PutInPlace(EntryAt(src, src.host), EntryAt(dst, host), dev, ino, isDir, placed);
  if (!done && errno == EEXIST && host != dst.name && !IsPlainName(host, nullptr)) {
    host = dst.name;
    done = PutInPlace(EntryAt(src, src.host), EntryAt(dst, host), dev, ino, isDir, placed);
  }
  if (!done) {
    // A file that came meanwhile has the name, and keeps it.
    if (errno == EEXIST) {
      NoteNameFoundTaken();
      return Result::Error(kFileExists);
    }
    return RenameFailure(errno);
  }
  const EntryKind kind = isDir                     ? EntryKind::kDirectory
                         : src.seen == Seen::kKind ? EntryKind::kFile
                                                   : EntryKind::kUnknown;
  if (isDir) NoteDirectoryChange();
  NoteMoved(fromStamp, src.host, toStamp, host, kind);
  if (AnotherSpellingAppeared(dst.dirHost, dst.name, host) &&
      TakeBackPlacement(EntryAt(src, src.host), EntryAt(dst, host), placed)) {
    // Back where it was: the other entry keeps the name.
    if (placed.how == Placement::How::kMoved) {
      if (isDir) NoteDirectoryChange();
      NoteMoved(toStamp, host, fromStamp, src.host, kind);
    } else {
      NoteRemoved(toStamp, dst.name);
    }
    return Result::Error(kFileExists);
  }
  // Where it could not go back (another entry took its old name, or its
  // place holds another file by now), it stays moved, beside the other.
  if (placed.how != Placement::How::kMoved) {
    EndPlacement(EntryAt(src, src.host), placed);
    NoteRemoved(fromStamp, src.name);
  }
  return Result::Ok();
}

Result RenameOver(std::string_view from, std::string_view to) {
  DosPath src, dst;
  Result r = ResolveRename(from, to, src, dst);
  if (!r.ok()) return r;
  if (!dst.found) return Rename(from, to);
  // The file written over must be one that Delete would remove.
  if (S_ISDIR(dst.st.st_mode) || S_ISDIR(src.st.st_mode)) return Result::Error(kAccessDenied);
  const uint8_t attr = AttributesOf(dst.host, dst.st);
  if (attr & (kAttrHidden | kAttrSystem)) return Result::Error(kFileNotFound);
  if (attr & kAttrReadOnly) return Result::Error(kAccessDenied);
  if (WriteProtected(src.drive)) return Critical(kWriteProtect);
  DirStamp fromStamp = StampOf(src);
  DirStamp toStamp = StampOf(dst);
  const At fromAt = EntryAt(src, src.host);
  const At toAt = EntryAt(dst, dst.host);
  struct stat replaced;
  const bool lastLink = fstatat(toAt.dir, toAt.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(replaced.st_mode) && replaced.st_nlink == 1;
  if (renameat(fromAt.dir, fromAt.name.c_str(), toAt.dir, toAt.name.c_str()) != 0) return RenameFailure(errno);
  if (lastLink) GiveSpace(src.drive, static_cast<uint64_t>(replaced.st_size));
  NoteMoved(fromStamp, src.host, toStamp, dst.host, src.seen == Seen::kKind ? EntryKind::kFile : EntryKind::kUnknown);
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
