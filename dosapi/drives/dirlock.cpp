// Directory locks: flock on the directory itself, so that the kernel gives
// the lock up with the process whatever way it ends (a kill included), and
// no file of ours stands in the directory it guards.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dosapi/drives/resolve.h"

namespace dos {

using namespace detail;

Result LockDirectory(std::string_view path, DirLock& lock) {
  lock = kNoLock;
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash || p.form != NameForm::kOk || (!p.name.empty() && !p.found)) {
    return Result::Error(kPathNotFound);
  }
  const std::string host = p.HostPath();
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Error(errno == EACCES ? kAccessDenied : kPathNotFound);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      close(fd);
      return Result::Error(kLockViolation);
    }
    // No locks on this file system (ENOLCK, or a network file system that
    // locks only files open for writing): the directory is used unlocked.
    close(fd);
    return Result::Ok();
  }
  // Between the walk and the lock the directory may have been removed, or
  // another made in its place, by the program that held it as it ended: a
  // lock counts only on the directory the path names now.
  struct stat held = {}, named = {};
  if (fstat(fd, &held) != 0 || stat(host.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(fd);
    return Result::Error(kPathNotFound);
  }
  lock = fd;
  return Result::Ok();
}

void UnlockDirectory(DirLock& lock) {
  if (lock == kNoLock) return;
  close(lock);
  lock = kNoLock;
}

}  // namespace dos
