/*
 * Judges whether an existing directory may be replaced, and clears away build directories whose
 * runs have ended. Both start from the snapshot that StateOf takes through an open descriptor. An
 * entry with an unknown name, or one that is not a regular file, makes WhyNotReplace give a reason
 * and RemoveKilledBuilds leave the directory alone. RemoveDistribution makes no such check and
 * goes by names only.
 */
#include "distribution/deststate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "distribution/hostio.h"
#include "distribution/mkdist.h"
#include "distribution/trailer.h"

namespace dist {
namespace {

// Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
int64_t Ns(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

bool Known(const std::string& name) {
  const std::vector<std::string>& names = DistributionNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Reads the state of the open directory dirfd; false with errno.
bool StateOf(int dirfd, DirState& state) {
  state = DirState();
  struct stat st;
  if (fstat(dirfd, &st) != 0) return false;
  state.ino = st.st_ino;
  // A second descriptor, because closedir closes the one it was given and dirfd must stay open for
  // the caller.
  const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = true;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // A symbolic link is recorded as itself, so the callers' S_ISREG tests turn it down whatever
    // it points to.
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    state.items.push_back({name, st.st_ino, st.st_mode, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)});
  }
  closedir(d);
  // readdir promises no order and the vectors compare by position, so unsorted snapshots of an
  // unchanged directory could differ.
  std::sort(state.items.begin(), state.items.end(),
            [](const DirState::Item& a, const DirState::Item& b) { return a.name < b.name; });
  return ok;
}

bool WholeArchive(int dirfd, const std::string& name) {
  const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  Trailer t;
  std::string ignored;
  const bool ok = ReadTrailer(fd, t, &ignored) && VerifyArchive(fd, t, &ignored);
  close(fd);
  return ok;
}

}  // namespace

bool ReadDirState(const std::string& path, DirState& state, std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool ok = fd >= 0 && StateOf(fd, state);
  // The text is made before close, which may overwrite errno.
  if (!ok) *err = ErrnoText(path);
  if (fd >= 0) close(fd);
  return ok;
}

std::string WhyNotReplace(const std::string& dest, DirState& state) {
  const std::string leftAlone = "; it is left as it is (remove it, or choose another DEST)";
  struct stat st;
  // Not stat: a link to a directory is refused here as not a directory. A missing dest also yields
  // a reason, never the empty string.
  if (lstat(dest.c_str(), &st) != 0) return ErrnoText(dest);
  if (!S_ISDIR(st.st_mode)) return dest + ": exists and is not a directory" + leftAlone;
  const int dirfd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0 || !StateOf(dirfd, state)) {
    std::string why = ErrnoText(dest);
    if (dirfd >= 0) close(dirfd);
    return why;
  }
  std::string why;
  for (const DirState::Item& item : state.items) {
    if (!Known(item.name) || !S_ISREG(item.mode)) {
      why.append(dest).append(": exists and holds ").append(item.name);
      why.append(", which is not part of a distribution").append(leftAlone);
      break;
    }
  }
  const std::string notOurs = ", so it is not a distribution that corv-mkdist built";
  for (const std::string& name : DistributionNames()) {
    if (!why.empty()) break;
    const bool there = std::any_of(state.items.begin(), state.items.end(),
                                   [&](const DirState::Item& item) { return item.name == name; });
    if (!there) {
      why.append(dest).append(": exists but lacks ").append(name).append(notOurs).append(leftAlone);
    } else if (name.ends_with(".DAT") && !WholeArchive(dirfd, name)) {
      why.append(dest).append(": exists but its ").append(name).append(" is not a whole archive");
      why.append(notOurs).append(leftAlone);
    }
  }
  close(dirfd);
  return why;
}

std::string BuildDirTemplate(const std::string& base) { return "." + base + ".corv-mkdist-XXXXXX"; }

bool IsBuildDirName(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".corv-mkdist-";
  if (!name.starts_with(prefix)) return false;
  const std::string rest = name.substr(prefix.size());
  // mkdtemp fills in six characters, and ".old" adds four. For base "out",
  // ".out.corv-mkdist-a1B2c3" and the same with ".old" match; with ".tmp" it does not.
  return rest.size() == 6 || (rest.size() == 10 && rest.ends_with(".old"));
}

void RemoveKilledBuilds(int parent, const std::string& base) {
  const int fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return;
  }
  // Names are gathered first, so nothing is removed while readdir is still walking parent.
  std::vector<std::string> found;
  while (struct dirent* e = readdir(d)) {
    if (IsBuildDirName(e->d_name, base)) found.emplace_back(e->d_name);
  }
  closedir(d);
  for (const std::string& name : found) {
    const int dirfd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) continue;
    // A running build holds its directory locked.
    DirState state;
    // LOCK_NB gives up at once on a held lock. A lock gained here lasts until dirfd is closed,
    // after the removal. An empty directory passes all_of and is removed too.
    if (flock(dirfd, LOCK_EX | LOCK_NB) == 0 && StateOf(dirfd, state) &&
        std::all_of(state.items.begin(), state.items.end(),
                    [](const DirState::Item& item) { return Known(item.name) && S_ISREG(item.mode); })) {
      for (const DirState::Item& item : state.items) unlinkat(dirfd, item.name.c_str(), 0);
      unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    close(dirfd);
  }
}

void RemoveDistribution(const std::string& dir) {
  for (const std::string& name : DistributionNames()) unlink((dir + "/").append(name).c_str());
  // Fails on a directory that still holds anything, so a file of another name keeps it in place.
  rmdir(dir.c_str());
}

}  // namespace dist
