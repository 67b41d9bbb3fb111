// What killed copies left under the layer's temporary prefix.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/staging.h"

namespace dos::detail {
namespace {

// The directories cleared in this run, by identity: a move of many files
// into one directory reads it for leftovers once.
std::vector<std::pair<dev_t, ino_t>>& cleared = *new std::vector<std::pair<dev_t, ino_t>>;

bool ClearedBefore(const struct stat& dir) {
  for (const auto& [dev, ino] : cleared) {
    if (dev == dir.st_dev && ino == dir.st_ino) return true;
  }
  cleared.emplace_back(dir.st_dev, dir.st_ino);
  return false;
}

// Removes one leftover of the open directory: a regular file, no link
// followed, that no running copy holds the lock of, and the same file
// under its name when it goes.
void RemoveOne(int dirFd, const std::string& dirHost, const char* name, int drive) {
  const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat own, there;
  if (fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dirFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == own.st_dev &&
      there.st_ino == own.st_ino) {
    // Its DOS name, for the table that may know of it (an alias: a name
    // under the prefix begins with a dot).
    const std::string dos = DosNameOf(dirHost, name);
    DirStamp stamp = StampDir(dirHost);
    if (unlinkat(dirFd, name, 0) == 0) {
      if (own.st_nlink == 1) GiveSpace(drive, static_cast<uint64_t>(own.st_size));
      NoteRemoved(stamp, dos);
    }
  }
  close(fd);  // and with it the lock
}

}  // namespace

void RemoveLeftovers(const std::string& dirHost, const struct stat& dir, int drive) {
  if (ClearedBefore(dir)) return;
  const int dirFd = open(dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  struct stat opened;
  if (fstat(dirFd, &opened) != 0 || opened.st_dev != dir.st_dev || opened.st_ino != dir.st_ino) {
    close(dirFd);
    return;
  }
  // The names first, then the removals: a directory is not changed while
  // it is read.
  std::vector<std::string> found;
  const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR* list = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!list && listFd >= 0) close(listFd);
  if (list) {
    while (const struct dirent* e = readdir(list)) {
      if (IsTempName(e->d_name) && (e->d_type == DT_REG || e->d_type == DT_UNKNOWN)) found.emplace_back(e->d_name);
    }
    closedir(list);
  }
  for (const std::string& name : found) RemoveOne(dirFd, dirHost, name.c_str(), drive);
  close(dirFd);
}

void ForgetClearedDirectories() { cleared.clear(); }

}  // namespace dos::detail
