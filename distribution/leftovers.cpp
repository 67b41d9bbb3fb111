#include "distribution/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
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
    struct stat st;
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // unlinkat never follows a link: should the name have become one since
    // the look, the link itself would go, not what it names.
    if (unlinkat(dirfd, e->d_name, 0) != 0 && errno != ENOENT && ok) {
      *err = ErrnoText("cannot remove the leftover " + std::string(name));
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace dist
