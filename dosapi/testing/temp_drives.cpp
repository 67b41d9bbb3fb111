/*
 * Builds a throwaway directory tree, maps its subdirectories as DOS drives and deletes it again.
 * The constructor turns the short spec into full mapping text, which Reinit hands to
 * dos::InitDrives; the destructor returns to the old directory and removes the tree. The free
 * functions work on host paths, and those that change something call NoteOutsideChange first,
 * while the last two go through the DOS calls.
 */
#include "dosapi/testing/temp_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"

namespace dostest {
namespace {

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

}  // namespace

// Each entry is one letter followed by its options: "D,ro" splits into "D" and ",ro" and becomes
// "D=ROOT/D,ro". The first entry must have a directory, since Reinit changes into it and throws
// when it cannot.
TempDrives::TempDrives(const std::string& spec) : oldCwd_(Cwd()) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dostest-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  std::string first;
  std::stringstream in(spec);
  std::string entry;
  while (std::getline(in, entry, ';')) {
    if (entry.empty()) continue;
    std::string letter = entry.substr(0, 1);
    std::string opts = entry.size() > 1 ? entry.substr(1) : "";
    bool missing = false;
    if (size_t m = opts.find(",missing"); m != std::string::npos) {
      missing = true;
      // Drops the 8 characters of ",missing", an option known only here; other options stay in the
      // mapping.
      opts.erase(m, 8);
    }
    std::string dir = root_ + "/" + letter;
    if (!missing) MakeHostDir(dir);
    if (!spec_.empty()) spec_ += ";";
    spec_.append(letter).append("=").append(dir).append(opts);
    if (first.empty()) first = dir;
  }
  // Not-ready marks and planned I/O failures are kept outside this object, so those of an earlier
  // test are cleared for all 26 drives.
  for (int d = 0; d < 26; ++d) {
    dos::testing::SetDriveNotReady(d, false);
    dos::testing::FailNextIo(d, 0);
  }
  Reinit(first);
}

TempDrives::~TempDrives() {
  if (chdir(oldCwd_.c_str()) != 0) {
    // The old directory may have gone; the tree below still goes.
  }
  RemoveHostTree(root_);
}

// Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); the constructor names directories with the
// letter as typed, so specs need capitals.
std::string TempDrives::Host(char letter) const { return root_ + "/" + static_cast<char>(letter & ~0x20); }

std::string TempDrives::HostPath(char letter, const std::string& rel) const {
  return rel.empty() ? Host(letter) : Host(letter) + "/" + rel;
}

void TempDrives::Reinit(const std::string& hostCwd) {
  if (chdir(hostCwd.c_str()) != 0) throw std::runtime_error("chdir " + hostCwd);
  std::string err;
  if (!dos::InitDrives(spec_, &err)) throw std::runtime_error(err);
}

std::string TempDrives::Spec() const { return spec_; }

void WriteHostFile(const std::string& hostPath, const std::string& content) {
  dos::testing::NoteOutsideChange();
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + hostPath);
  out << content;
}

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HostExists(const std::string& hostPath) {
  struct stat st;
  // Looks at the entry itself, so a link whose target is gone still exists.
  return lstat(hostPath.c_str(), &st) == 0;
}

void MakeHostDir(const std::string& hostPath) {
  dos::testing::NoteOutsideChange();
  if (mkdir(hostPath.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + hostPath);
}

std::vector<std::string> ListHostDir(const std::string& hostPath) {
  std::vector<std::string> names;
  DIR* dir = opendir(hostPath.c_str());
  if (!dir) return names;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void SetHostMtime(const std::string& hostPath, time_t t) {
  dos::testing::NoteOutsideChange();
  // The first element is the access time, left alone; the second is the modification time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  if (utimensat(AT_FDCWD, hostPath.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + hostPath);
}

void RemoveHostTree(const std::string& hostPath) {
  dos::testing::NoteOutsideChange();
  struct stat st;
  // A link is not followed: it is unlinked below and its target stays.
  if (lstat(hostPath.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Without owner write and search permission the entries inside could not be removed.
    chmod(hostPath.c_str(), 0700);
    for (const std::string& name : ListHostDir(hostPath)) RemoveHostTree((hostPath + "/").append(name));
    rmdir(hostPath.c_str());
  } else {
    unlink(hostPath.c_str());
  }
}

bool DosOpens(const std::string& path) {
  dos::Handle h = 0;
  if (!dos::Open(path, dos::kOpenRead, h).ok()) return false;
  dos::Close(h);
  return true;
}

std::vector<std::string> ScanNames(const std::string& mask, uint8_t attributes) {
  std::vector<std::string> names;
  dos::SearchRecord rec;
  // Any error ends the scan, so a failed first step gives an empty list.
  for (dos::Result r = dos::FindFirst(mask, attributes, rec); r.ok(); r = dos::FindNext(rec)) {
    names.emplace_back(rec.name);
  }
  return names;
}

}  // namespace dostest
