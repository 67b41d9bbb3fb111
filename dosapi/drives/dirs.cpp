// Change, make and remove directory.
#include <unistd.h>

#include <cerrno>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/resolve.h"

namespace dos {

using namespace detail;

Result ChangeDir(std::string_view path) {
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash) return Result::Error(kPathNotFound);
  if (!p.name.empty()) {
    if (p.form != NameForm::kOk || !p.found) return Result::Error(kPathNotFound);
    // A file is no directory to change into: "path not found", as DOS's
    // interrupt lists give it (one DOS version answered 5).
    if (!S_ISDIR(p.st.st_mode)) return Result::Error(kPathNotFound);
    p.dirs.push_back({p.name, p.host});
  }
  drives[p.drive].cwd = std::move(p.dirs);
  if (p.drive == currentDrive) SyncHostCwd();
  return Result::Ok();
}

Result MakeDir(std::string_view path) {
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash || p.form != NameForm::kOk) return Result::Error(kPathNotFound);
  if (p.name.empty() || p.found) return Result::Error(kAccessDenied);
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  DirStamp stamp = StampOf(p);
  if (mkdir(JoinHost(p.dirHost, p.name).c_str(), 0777) != 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return Result::Error(kPathNotFound);
    if (err == EROFS || err == EIO) return WriteFailure(err);
    return Result::Error(kAccessDenied);
  }
  NoteDirectoryChange();
  NoteAdded(stamp, p.name);
  return Result::Ok();
}

Result RemoveDir(std::string_view path) {
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash || p.form != NameForm::kOk) return Result::Error(kPathNotFound);
  if (p.name.empty()) {
    // The root, or a directory reached by "." or "..": DOS folds those
    // first, so the last level is the one to remove.
    if (p.dirs.empty()) return Result::Error(kAccessDenied);
    p.name = p.dirs.back().dos;
    p.host = p.dirs.back().host;
    p.found = true;
    p.dirs.pop_back();
    p.dirHost = HostOf(p.drive, p.dirs);
  }
  if (!p.found) return Result::Error(kPathNotFound);
  if (!S_ISDIR(p.st.st_mode)) return Result::Error(kAccessDenied);
  if (HoldsCurrentDir(p.st)) return Result::Error(kCurrentDirectory);
  if (WriteProtected(p.drive)) return Critical(kWriteProtect);
  DirStamp stamp = StampOf(p);
  if (rmdir(JoinHost(p.dirHost, p.host).c_str()) != 0) {
    int err = errno;
    if (err == ENOENT) return Result::Error(kPathNotFound);
    if (err == EROFS || err == EIO) return WriteFailure(err);
    return Result::Error(kAccessDenied);  // not empty, or refused
  }
  NoteDirectoryChange();
  NoteRemoved(stamp, p.name);
  return Result::Ok();
}

}  // namespace dos
