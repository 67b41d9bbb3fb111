#include "distribution/unpacklock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "distribution/hostio.h"

namespace dist {

int LockForUnpacking(int dirfd, std::string* err) {
  for (;;) {
    const int fd = openat(dirfd, kLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      *err = ErrnoText(std::string("cannot make the lock file ") + kLockName);
      return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        *err = ErrnoText(std::string("cannot lock ") + kLockName);
        close(fd);
        return -1;
      }
    }
    // The unpacking before may have removed the file as it ended: the lock
    // counts only on the file that the name holds now.
    struct stat held = {}, named = {};
    if (fstat(fd, &held) == 0 && fstatat(dirfd, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
}

void UnlockUnpacking(int dirfd, int lock) {
  if (lock < 0) return;
  unlinkat(dirfd, kLockName, 0);
  close(lock);
}

}  // namespace dist
