#include "distribution/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "distribution/entrycheck.h"
#include "distribution/hostio.h"
#include "distribution/unpacklock.h"

namespace dist {

bool RemoveLeftovers(int dirfd, std::string* err) {
  const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    *err = ErrnoText("cannot read the current directory");
    return false;
  }
  bool ok = true;
  while (struct dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    // The lock file may be another unpacking's, held: it goes when that
    // one ends (or, left by a killed run, when the next one ends).
    if (!name.starts_with(kPartPrefix) || name == kLockName) continue;
    if (!RemoveUnlessHeld(dirfd, e->d_name) && errno != EWOULDBLOCK && errno != ENOTSUP && ok) {
      *err = ErrnoText("cannot remove the leftover " + std::string(name));
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

bool RemoveUnlessHeld(int dirfd, const char* name) {
  // Opened without following a link and without waiting on a FIFO: only a
  // regular file is a leftover, anything else under such a name stays.
  const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    // A link stays, and so does a file that cannot be opened to take its
    // lock: it may be one a running program writes.
    if (errno == ELOOP || errno == EACCES || errno == EPERM) errno = ENOTSUP;
    return false;
  }
  struct stat own, there;
  bool gone = false;
  if (fstat(fd, &own) != 0) {
    // errno tells
  } else if (!S_ISREG(own.st_mode)) {
    errno = ENOTSUP;
  } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // The lock counts for the file that the name holds now: had a running
    // program put another file under it since the open, that one stays.
    if (fstatat(dirfd, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
      gone = errno == ENOENT;
    } else if (there.st_dev == own.st_dev && there.st_ino == own.st_ino) {
      gone = unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;
    } else {
      errno = EWOULDBLOCK;
    }
  }
  const int saved = errno;
  close(fd);  // and with it the lock
  errno = saved;
  return gone;
}

}  // namespace dist
