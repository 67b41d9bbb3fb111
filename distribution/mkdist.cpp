#include "distribution/mkdist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *err = ErrnoText(from);
    return false;
  }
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
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0) {
      *err = ErrnoText("cannot set the date and time of " + name);
      ok = false;
    }
  }
  close(in);
  if (close(out) != 0 && ok) {
    *err = ErrnoText("cannot write " + name);
    ok = false;
  }
  return ok;
}

bool MakeArchive(const std::string& stub, const ArchiveSource& a, int dir, std::string* err) {
  const std::string name = a.archive + ".DAT";
  const int in = open(stub.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *err = ErrnoText(stub);
    return false;
  }
  bool ok = CheckBareStub(in, stub, err);
  const int out = ok ? openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755) : -1;
  if (ok && out < 0) {
    *err = ErrnoText("cannot create " + name);
    ok = false;
  }
  if (ok && !WriteSelfExtracting(in, a.files, out, err)) {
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

// Removes a distribution directory: the names it may hold, then itself.
void RemoveDistribution(const std::string& dir) {
  for (const std::string& name : DistributionNames()) unlink((dir + "/").append(name).c_str());
  rmdir(dir.c_str());
}

// An existing dest may be replaced when it holds only a distribution's
// files; empty when so, else why not.
std::string WhyNotReplace(const std::string& dest) {
  struct stat st;
  if (lstat(dest.c_str(), &st) != 0) return ErrnoText(dest);
  if (!S_ISDIR(st.st_mode)) return dest + ": exists and is not a directory; it is left as it is";
  DIR* d = opendir(dest.c_str());
  if (!d) return ErrnoText(dest);
  std::string why;
  const std::vector<std::string>& names = DistributionNames();
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const bool known = std::find(names.begin(), names.end(), name) != names.end();
    if (!known || lstat((dest + "/").append(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      why = dest;
      why.append(": exists and holds ")
          .append(name)
          .append(", which is not part of a distribution; it is left as it is (remove it, or choose another DEST)");
      break;
    }
  }
  closedir(d);
  return why;
}

// Puts the finished directory in dest's place: a rename when dest is
// absent, an exchange of the two when it is there (the old one then goes).
bool PutInPlace(const std::string& built, const std::string& dest, bool replace, std::string* err) {
  if (!replace) {
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return true;
    *err = ErrnoText("cannot rename the finished directory to " + dest);
    return false;
  }
  if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
    RemoveDistribution(built);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    *err = ErrnoText("cannot put the finished directory in the place of " + dest);
    return false;
  }
  // A file system without exchange: the old directory steps aside first.
  std::string old = built + ".old";
  if (rename(dest.c_str(), old.c_str()) != 0) {
    *err = ErrnoText("cannot move the old " + dest + " aside");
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

bool Fill(const DistSource& src, const Programs& p, int dir, std::string* err) {
  for (const ArchiveSource& a : src.archives) {
    if (!MakeArchive(p.stub, a, dir, err)) return false;
  }
  for (const SourceFile& f : src.texts) {
    if (!CopyInto(f.path, dir, f.name, 0644, err)) return false;
  }
  return CopyInto(p.installer, dir, "install", 0755, err) && CopyInto(p.mover, dir, "TRAVOX", 0755, err) &&
         CopyInto(p.interpreter, dir, "doscmd", 0755, err);
}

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

bool BuildDistribution(const DistSource& src, const Programs& p, const std::string& dest, std::string* err) {
  fs::path destPath = fs::path(dest).lexically_normal();
  if (destPath.has_filename() == false && destPath.has_parent_path()) destPath = destPath.parent_path();
  const std::string base = destPath.filename().string();
  if (base.empty() || base == "." || base == ".." || destPath == "/") {
    *err = dest + ": names no directory that can be made";
    return false;
  }
  const std::string target = destPath.string();
  const fs::path parent = destPath.has_parent_path() ? destPath.parent_path() : fs::path(".");

  struct stat st;
  const bool replace = lstat(target.c_str(), &st) == 0;
  if (replace) {
    std::string why = WhyNotReplace(target);
    if (!why.empty()) {
      *err = why;
      return false;
    }
  }

  std::string built = (parent / ("." + base + ".corv-mkdist-XXXXXX")).string();
  if (!mkdtemp(built.data())) {
    *err = ErrnoText("cannot make a directory beside " + target);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  const int dir = open(built.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = dir >= 0;
  if (!ok) *err = ErrnoText(built);
  if (ok) ok = Fill(src, p, dir, err);
  if (ok && fchmod(dir, 0777 & ~mask) != 0) {
    *err = ErrnoText(built);
    ok = false;
  }
  if (dir >= 0) close(dir);
  if (ok) ok = PutInPlace(built, target, replace, err);
  if (!ok) RemoveDistribution(built);
  return ok;
}

}  // namespace dist
