/*
 * Assembles a distribution in a temporary directory beside its destination and moves it into place
 * by rename. BuildDistribution makes and locks that directory, Fill writes the archives on
 * parallel threads and then copies the texts and programs, and PutInPlace does the swap. The lock
 * on the parent directory covers only the setup and the swap, while the lock on the build
 * directory spans the work between them. The state recorded before the build is compared with the
 * old directory at the swap, so a change made meanwhile is noticed.
 */
#include "distribution/mkdist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "distribution/deststate.h"
#include "distribution/elfdeps.h"
#include "distribution/hostio.h"
#include "distribution/progfind.h"
#include "distribution/writer.h"

namespace dist {
namespace {

namespace fs = std::filesystem;

// Copies a file into dir under name with the given mode and the source's
// date and time.
bool CopyInto(const std::string& from, int dir, const std::string& name, mode_t mode, std::string* err) {
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    *err = ErrnoText(from);
    return false;
  }
  // O_EXCL makes a name that is already there an error instead of overwriting it. The umask trims
  // the mode: 0755 under a umask of 027 gives 0750.
  const int out = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) {
    *err = ErrnoText("cannot create " + name);
    close(in);
    return false;
  }
  std::vector<char> buf(1 << 18);
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = ErrnoText(from);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      *err = ErrnoText("cannot write " + name);
      ok = false;
      break;
    }
  }
  struct stat st;
  if (ok && fstat(in, &st) == 0) {
    // The times are set after the last write, since each write would move the modification time
    // again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) {
      *err = ErrnoText("cannot set the date and time of " + name);
      ok = false;
    }
  }
  close(in);
  // A delayed write error may first show at close, so its result counts. The close stands before
  // the test of ok so that it runs in either case, and an earlier message is kept.
  if (close(out) != 0 && ok) {
    *err = ErrnoText("cannot write " + name);
    ok = false;
  }
  return ok;
}

bool MakeArchive(const std::string& stub, const ArchiveSource& a, int dir, const Compression& how, std::string* err) {
  const std::string name = a.archive + ".DAT";
  const int in = open(stub.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *err = ErrnoText(stub);
    return false;
  }
  // The stub is checked before the output is created, so a refused stub leaves no .DAT file. From
  // here ok carries the outcome down to the end, where both descriptors are closed.
  bool ok = CheckBareStub(in, stub, err);
  const int out = ok ? openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755) : -1;
  if (ok && out < 0) {
    *err = ErrnoText("cannot create " + name);
    ok = false;
  }
  if (ok && !WriteSelfExtracting(in, a.files, out, how, err)) {
    *err = name + ": " + *err;
    ok = false;
  }
  if (out >= 0 && close(out) != 0 && ok) {
    *err = ErrnoText("cannot write " + name);
    ok = false;
  }
  close(in);
  return ok;
}

// Puts the finished directory in dest's place: a rename when dest was
// absent, an exchange of the two when it was there, and the old one goes
// only when it is as it was when the build began (was); otherwise it is
// put back and left as it is. *builtIsOurs turns false when built names
// the old one after all (it could not be put back).
bool PutInPlace(const std::string& built, const std::string& dest, const DirState* was, bool* builtIsOurs,
                std::string* err) {
  const std::string changed = dest + ": changed while the distribution was built; it is left as it is";
  if (!was) {
    // With RENAME_NOREPLACE a dest that has appeared meanwhile gives an error; a plain rename
    // would silently replace an empty directory.
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return true;
    *err = errno == EEXIST || errno == ENOTEMPTY
               ? dest + ": appeared while the distribution was built; it is left as it is"
               : ErrnoText("cannot rename the finished directory to " + dest);
    return false;
  }
  DirState now;
  std::string ignored;
  if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
    // After the exchange built names the old directory. It is compared only now because a check
    // before the exchange would miss a change made between the two.
    if (ReadDirState(built, now, &ignored) && now == *was) {
      RemoveDistribution(built);
      return true;
    }
    *err = changed;
    // The second exchange gives both directories their names back, so the caller may remove built.
    // If it fails, built is the user's directory, and *builtIsOurs keeps the caller from deleting
    // it.
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) != 0) {
      // Then the changed directory stays where it is now, whole.
      *err = ErrnoText(dest + ": changed while the distribution was built, and cannot be put back; it is " + built +
                       " now, and the new distribution is " + dest);
      *builtIsOurs = false;
    }
    return false;
  }
  // An exchange needs both names to exist, so a dest that has vanished since the build began
  // counts as changed.
  if (errno == ENOENT) {
    *err = changed;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    *err = ErrnoText("cannot put the finished directory in the place of " + dest);
    return false;
  }
  // A file system without exchange: the old directory steps aside first.
  const std::string old = built + ".old";
  // Until built is renamed below, dest does not exist. Both failures after this point try to
  // rename old back, and built names the new directory throughout, so *builtIsOurs stays true.
  if (rename(dest.c_str(), old.c_str()) != 0) {
    *err = ErrnoText("cannot move the old " + dest + " aside");
    return false;
  }
  if (!ReadDirState(old, now, &ignored) || now != *was) {
    *err = changed;
    if (rename(old.c_str(), dest.c_str()) != 0) {
      *err =
          ErrnoText(dest + ": changed while the distribution was built, and cannot be put back; it is " + old + " now");
    }
    return false;
  }
  if (rename(built.c_str(), dest.c_str()) != 0) {
    *err = ErrnoText("cannot rename the finished directory to " + dest);
    rename(old.c_str(), dest.c_str());
    return false;
  }
  RemoveDistribution(old);
  return true;
}

// A file that cannot be examined counts as zero bytes. That is no error here, as the sum only
// steers the worker counts and the size hint.
uint64_t SizeOf(const ArchiveSource& a) {
  uint64_t bytes = 0;
  for (const SourceFile& f : a.files) {
    struct stat st;
    if (stat(f.path.c_str(), &st) == 0) bytes += static_cast<uint64_t>(st.st_size);
  }
  return bytes;
}

// The four archives are built at once, the processors shared among them
// by their sizes, so that a large one is compressed on most of them.
bool MakeArchives(const std::string& stub, const std::vector<ArchiveSource>& archives, int dir, int level,
                  std::string* err) {
  // hardware_concurrency may return 0 when the number is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const ArchiveSource& a : archives) total += sizes.emplace_back(SizeOf(a));
  std::vector<std::string> errors(archives.size());
  // Not a vector<bool>: that packs its elements into shared words, and threads writing
  // neighbouring ones would race.
  std::vector<int> done(archives.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < archives.size(); ++i) {
    Compression how;
    how.level = level;
    // The division rounds down, with at least one worker each: 8 cores and sizes of 600, 200, 100
    // and 100 give 4, 1, 1 and 1 workers.
    how.workers = static_cast<int>(std::max<uint64_t>(1, total ? cores * sizes[i] / total : 1));
    how.sizeHint = sizes[i] + 2048 * archives[i].files.size() + 4096;  // and the tar headers
    // i and how are captured by value because they change or end with each turn of the loop. The
    // rest is shared by reference and outlives the threads, and errors and done have their full
    // size already, so no element moves.
    threads.emplace_back([&, i, how] { done[i] = MakeArchive(stub, archives[i], dir, how, &errors[i]) ? 1 : 0; });
  }
  // Every thread is joined before a result is read. The error reported is then the first in
  // archive order, not in time.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < archives.size(); ++i) {
    if (!done[i]) {
      *err = errors[i];
      return false;
    }
  }
  return true;
}

// Stops at the first failure and leaves what it has written; BuildDistribution removes the whole
// directory.
bool Fill(const DistSource& src, const Programs& p, int dir, int level, std::string* err) {
  if (!MakeArchives(p.stub, src.archives, dir, level, err)) return false;
  for (const SourceFile& f : src.texts) {
    if (!CopyInto(f.path, dir, f.name, 0644, err)) return false;
  }
  return CopyInto(p.installer, dir, "install", 0755, err) && CopyInto(p.mover, dir, "TRAVOX", 0755, err) &&
         CopyInto(p.interpreter, dir, "doscmd", 0755, err);
}

// Holds the lock on the directory beside DEST in which builds make, clear
// and swap their directories, while it is in scope.
struct ParentLock {
  // Borrowed: the destructor unlocks it but does not close it, so the caller closes it after the
  // lock has gone out of scope.
  int fd = -1;
  explicit ParentLock(int dirfd) : fd(dirfd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ParentLock() { flock(fd, LOCK_UN); }
  // A copy would release the lock in its own destructor while the original still counts on it.
  ParentLock(const ParentLock&) = delete;
  ParentLock& operator=(const ParentLock&) = delete;
};

}  // namespace

const std::vector<std::string>& DistributionNames() {
  static const std::vector<std::string> names = {"MAIN.DAT",    "DATA.DAT", "DISPLAY.DAT", "HELP.DAT", "READ.ME",
                                                 "FILE_ID.DIZ", "install",  "TRAVOX",      "doscmd"};
  return names;
}

bool FindPrograms(const std::string& dir, Programs& p, std::vector<std::string>* refusals) {
  struct Wanted {
    std::string* path;
    const char* name;
    const char* what;
  };
  const Wanted wanted[] = {{&p.stub, "corv-sfx", "the archive program"},
                           {&p.installer, "install", "the installer"},
                           {&p.mover, "travox", "the mover"},
                           {&p.interpreter, "doscmd", "the command interpreter"}};
  bool ok = true;
  // The loop goes on after a failure, so one run reports every program that is missing or unfit.
  // Lines are added to *refusals without clearing what the caller gathered before.
  for (const Wanted& w : wanted) {
    std::string looked;
    *w.path = FindCompanion(dir, w.name, &looked);
    if (w.path->empty()) {
      refusals->push_back(std::string(w.name) + ": cannot find " + w.what + " (looked in " + looked + ")");
      ok = false;
    } else if (std::string why = WhyNotSelfContained(*w.path); !why.empty()) {
      refusals->push_back(std::string(w.name) + ": " + why);
      ok = false;
    }
  }
  return ok;
}

bool BuildDistribution(const DistSource& src, const Programs& p, const std::string& dest, int level, std::string* err) {
  fs::path destPath = fs::path(dest).lexically_normal();
  // A trailing slash leaves an empty file name: "out/dist/" becomes "out/dist" here, so that base
  // is "dist".
  if (destPath.has_filename() == false && destPath.has_parent_path()) destPath = destPath.parent_path();
  const std::string base = destPath.filename().string();
  if (base.empty() || base == "." || base == ".." || destPath == "/") {
    *err = dest + ": names no directory that can be made";
    return false;
  }
  const std::string target = destPath.string();
  const fs::path parent = destPath.has_parent_path() ? destPath.parent_path() : fs::path(".");
  const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    *err = ErrnoText(parent.string());
    return false;
  }
  std::string built = (parent / BuildDirTemplate(base)).string();
  int dir = -1;
  DirState was;
  bool replace = false;
  bool ok = true;
  {
    // The lock spans both the clearing of killed builds and the making and locking of the new
    // directory. Without it, another run could meet the new directory before it is locked and take
    // it for a killed run's.
    ParentLock lock(parentFd);
    RemoveKilledBuilds(parentFd, base);
    struct stat st;
    // lstat does not follow links, so even a dangling link at target counts as something that is
    // there.
    replace = lstat(target.c_str(), &st) == 0;
    if (replace) {
      *err = WhyNotReplace(target, was);
      ok = err->empty();
    }
    if (ok && !mkdtemp(built.data())) {
      *err = ErrnoText("cannot make a directory beside " + target);
      ok = false;
    } else if (ok) {
      // Held until the end: a later run leaves this directory alone.
      dir = open(built.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0 || flock(dir, LOCK_EX | LOCK_NB) != 0) {
        *err = ErrnoText(built);
        ok = false;
        rmdir(built.c_str());
      }
    }
  }
  if (!ok) {
    if (dir >= 0) close(dir);
    close(parentFd);
    return false;
  }
  // The umask can only be read by setting it, and it belongs to the whole process, so this is done
  // before Fill starts its threads.
  const mode_t mask = umask(0);
  umask(mask);
  ok = Fill(src, p, dir, level, err);
  // mkdtemp makes the directory with mode 0700, and it stays private until it is filled. A umask
  // of 022 then gives 0755.
  if (ok && fchmod(dir, 0777 & ~mask) != 0) {
    *err = ErrnoText(built);
    ok = false;
  }
  {
    ParentLock lock(parentFd);
    bool builtIsOurs = true;
    if (ok) ok = PutInPlace(built, target, replace ? &was : nullptr, &builtIsOurs, err);
    if (!ok && builtIsOurs) RemoveDistribution(built);
  }
  // Closing dir gives up the build lock, so it comes after the directory has been renamed or
  // removed.
  close(dir);
  close(parentFd);
  return ok;
}

}  // namespace dist
