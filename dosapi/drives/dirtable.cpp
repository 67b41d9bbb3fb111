#include "dosapi/drives/dirtable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "dosapi/dos_testing.h"
#include "dosapi/drives/drive_state.h"
#include "dosapi/console/events.h"
#include "dosapi/drives/names.h"

namespace dos::detail {
namespace {

// Tables that hold an open directory: past this many, a table works by
// paths alone, so that a walk over a large tree never runs out of
// descriptors. Only descriptors beyond those the DOS handles, scans and the
// standard streams may need are used, so that a low host limit never makes
// an open fail that would have worked by paths.
constexpr int kMaxTableFds = 64;
constexpr rlim_t kReservedFds = 256 + 64;
int tableFds = 0;

int TableFdLimit() {
  static int limit = -1;
  if (limit < 0) {
    struct rlimit rl;
    limit = 0;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur > kReservedFds) {
      limit = rl.rlim_cur - kReservedFds >= kMaxTableFds ? kMaxTableFds : static_cast<int>(rl.rlim_cur - kReservedFds);
    }
  }
  return limit;
}

// The directory a table was read from, held open so that the names in it
// are looked at relative to it instead of by a walk of the whole host path.
// -1 when none is held.
struct HeldDir {
  int fd = -1;
  HeldDir() = default;
  HeldDir(const HeldDir&) = delete;
  HeldDir& operator=(const HeldDir&) = delete;
  ~HeldDir() { Drop(); }
  void Drop() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
    --tableFds;
  }
};

struct DirTable {
  NameTable names;
  // Host name -> what the reading said of each entry that it did not call
  // a regular file; entries the layer added itself are kUnknown. Most
  // directories hold few of them, so the map costs little.
  std::unordered_map<std::string, EntryKind> notFiles;
  // The directory's identity when read: a path that now names another
  // directory has another table, whatever its time.
  dev_t dev = 0;
  ino_t ino = 0;
  HeldDir held;
  struct timespec mtime = {};
  // Read within the clock step of the directory's last change: another
  // program may have changed it again without moving its time, so a name
  // the table lacks is looked for again by a new reading.
  bool racy = false;
  // The pairs in DOS-name order, made when a scan asks; dropped by every
  // change of `names`.
  std::shared_ptr<const SortedNames> sorted;
};

// Wider than the step of the clock that host file systems stamp
// directories with. A time with digits below the millisecond comes from a
// file system that keeps fine times, stamped from the kernel's tick; any
// other may step by whole seconds (two on FAT).
constexpr int64_t kFineClockStepNs = 50'000'000;
constexpr int64_t kCoarseClockStepNs = 2'000'000'000;

std::unordered_map<std::string, DirTable> tables;
long builds = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameDir(const DirTable& t, const struct stat& st) {
  return SameTime(t.mtime, st.st_mtim) && t.dev == st.st_dev && t.ino == st.st_ino;
}

EntryKind KindOf(unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kDirectory;
  return EntryKind::kUnknown;
}

// Reads the names of the directory open at `fd` (which stays open), and
// what the host said of each.
bool ReadHostNames(int fd, std::vector<std::string>& names, std::unordered_map<std::string, EntryKind>& notFiles) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
    const EntryKind kind = KindOf(e->d_type);
    if (kind != EntryKind::kFile) notFiles.emplace(names.back(), kind);
  }
  closedir(dir);
  return true;
}

bool Recent(const struct timespec& t) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t age = (int64_t{now.tv_sec} - t.tv_sec) * 1'000'000'000 + (now.tv_nsec - t.tv_nsec);
  return age < (t.tv_nsec % 1'000'000 != 0 ? kFineClockStepNs : kCoarseClockStepNs);
}

// The table of a directory, rebuilt when the directory changed behind us
// (or, with `reread`, when it was read too soon after a change).
DirTable* TableFor(const std::string& hostDir, bool reread = false) {
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto it = tables.find(hostDir);
  if (it != tables.end() && SameDir(it->second, st) && !(reread && it->second.racy)) {
    return &it->second;
  }
  // The names are read through the descriptor that the table keeps, and
  // only when it names the directory just looked at.
  int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat held;
  std::vector<std::string> names;
  std::unordered_map<std::string, EntryKind> notFiles;
  if (fstat(fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino ||
      !ReadHostNames(fd, names, notFiles)) {
    close(fd);
    return nullptr;
  }
  ++builds;
  DirTable& t = tables[hostDir];
  t.held.Drop();
  if (tableFds < TableFdLimit()) {
    t.held.fd = fd;
    ++tableFds;
  } else {
    close(fd);
  }
  // The time read before the listing: a change during it shows as a newer
  // time at the next lookup.
  t.mtime = st.st_mtim;
  t.dev = st.st_dev;
  t.ino = st.st_ino;
  t.racy = Recent(st.st_mtim);
  BuildNames(std::move(names), t.names);
  t.notFiles = std::move(notFiles);
  t.sorted.reset();
  return &t;
}

// The status of a name of the table's directory, links followed.
bool StatIn(const DirTable& t, const std::string& hostDir, const std::string& name, struct stat* st) {
  if (t.held.fd >= 0) return fstatat(t.held.fd, name.c_str(), st, 0) == 0;
  return stat(JoinHost(hostDir, name).c_str(), st) == 0;
}

// The table when it is still the one current at `before`.
DirTable* TableAtStamp(DirStamp& before) {
  if (!before.ok) return nullptr;
  auto it = tables.find(before.dir);
  if (it == tables.end()) return nullptr;
  if (!SameTime(it->second.mtime, before.mtime)) {
    tables.erase(it);
    return nullptr;
  }
  // The held directory is the one our change went to; should the path name
  // another directory by now, the identity check of the next lookup drops
  // the table.
  struct stat st;
  int rc = it->second.held.fd >= 0 ? fstat(it->second.held.fd, &st) : stat(before.dir.c_str(), &st);
  if (rc != 0) {
    tables.erase(it);
    return nullptr;
  }
  it->second.mtime = st.st_mtim;
  // From here on our own changes move the time; a change of another program
  // within the same clock step as one of ours goes unseen, as it would by
  // the time alone.
  it->second.racy = false;
  before.mtime = st.st_mtim;
  return &it->second;
}

// The first 16 bytes of a name as two numbers that order as the bytes do
// (a shorter name first); DOS names fit in them whole.
struct SortKey {
  uint64_t high = 0;
  uint64_t low = 0;
  const std::pair<const std::string, std::string>* pair = nullptr;
};

SortKey KeyOf(const std::pair<const std::string, std::string>& pair) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, pair.first.data(), std::min<size_t>(pair.first.size(), 16));
  SortKey k;
  for (int i = 0; i < 8; ++i) k.high = k.high << 8 | bytes[i];
  for (int i = 8; i < 16; ++i) k.low = k.low << 8 | bytes[i];
  k.pair = &pair;
  return k;
}

std::shared_ptr<const SortedNames> SortedList(const DirTable& t) {
  std::vector<SortKey> keys;
  keys.reserve(t.names.hostOf.size());
  for (const auto& pair : t.names.hostOf) keys.push_back(KeyOf(pair));
  // DOS names are unique in a table, so they alone decide.
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.pair->first < b.pair->first;
  });
  auto list = std::make_shared<SortedNames>();
  list->reserve(keys.size());
  for (const SortKey& k : keys) {
    const auto& [dos, host] = *k.pair;
    EntryKind kind = EntryKind::kFile;
    if (!t.notFiles.empty()) {
      auto it = t.notFiles.find(host);
      if (it != t.notFiles.end()) kind = it->second;
    }
    list->push_back({dos, host, kind});
  }
  return list;
}

}  // namespace

bool FindHost(const std::string& hostDir, const std::string& dos, std::string& host, struct stat* st,
              const struct stat* dirSt) {
  struct stat local;
  struct stat* s = st ? st : &local;
  // A table that is still valid answers at once. Without one, the exact
  // spelling comes first, so that a directory of upper-case names is never
  // read; a host entry spelt exactly as the DOS name always owns that name.
  auto cached = tables.find(hostDir);
  bool valid = false;
  if (cached != tables.end()) {
    struct stat dir;
    if (dirSt) dir = *dirSt;
    valid = (dirSt || stat(hostDir.c_str(), &dir) == 0) && SameDir(cached->second, dir);
    // A stale table is read anew before it is used again; its directory
    // need not stay open until then (it may be gone for good).
    if (!valid) cached->second.held.Drop();
    if (valid) {
      auto it = cached->second.names.hostOf.find(dos);
      if (it != cached->second.names.hostOf.end() && StatIn(cached->second, hostDir, it->second, s)) {
        host = it->second;
        return true;
      }
    }
  }
  // Also after a miss of a valid table: an entry made within the clock tick
  // of the table's reading leaves the directory's time as it was.
  if (valid ? StatIn(cached->second, hostDir, dos, s) : stat(JoinHost(hostDir, dos).c_str(), s) == 0) {
    host = dos;
    return true;
  }
  if (valid && !cached->second.racy) return false;
  DirTable* t = TableFor(hostDir, true);
  if (!t) return false;
  auto it = t->names.hostOf.find(dos);
  if (it == t->names.hostOf.end()) return false;
  if (!StatIn(*t, hostDir, it->second, s)) return false;
  host = it->second;
  return true;
}

std::string DosNameOf(const std::string& hostDir, const std::string& host) {
  DirTable* t = TableFor(hostDir);
  if (!t) return {};
  for (const auto& [dos, h] : t->names.hostOf) {
    if (h == host) return dos;
  }
  return {};
}

std::shared_ptr<const SortedNames> ListNames(const std::string& hostDir, ListStamp* stamp) {
  DirTable* t = TableFor(hostDir, true);
  if (!t) return nullptr;
  if (!t->sorted) t->sorted = SortedList(*t);
  if (stamp) {
    stamp->dev = t->dev;
    stamp->ino = t->ino;
    stamp->mtime = t->mtime;
    stamp->racy = t->racy;
  }
  return t->sorted;
}

std::string NameIfAddedTo(const std::string& hostDir, const std::string& host) {
  DirTable* t = TableFor(hostDir);
  if (!t) return {};
  return NameIfAdded(host, t->names);
}

DirStamp StampDirFrom(const std::string& hostDir, const struct stat& st) {
  DirStamp s;
  s.dir = hostDir;
  s.ok = true;
  s.mtime = st.st_mtim;
  return s;
}

DirStamp StampDir(const std::string& hostDir) {
  DirStamp s;
  s.dir = hostDir;
  struct stat st;
  if (stat(hostDir.c_str(), &st) == 0) {
    s.ok = true;
    s.mtime = st.st_mtim;
  }
  return s;
}

void NoteAdded(DirStamp& before, const std::string& host) {
  NoteEvent();
  if (DirTable* t = TableAtStamp(before)) {
    AddName(host, t->names);
    // An entry the layer made itself: only a look at it tells what it is.
    t->notFiles.insert_or_assign(host, EntryKind::kUnknown);
    t->sorted.reset();
  }
}

void NoteRemoved(DirStamp& before, const std::string& dos) {
  NoteEvent();
  if (DirTable* t = TableAtStamp(before)) {
    t->names.hostOf.erase(dos);
    t->sorted.reset();
  }
}

int HeldDirFd(const std::string& hostDir, const struct stat& dirSt) {
  auto it = tables.find(hostDir);
  if (it == tables.end() || !SameDir(it->second, dirSt)) return -1;
  return it->second.held.fd;
}

void ForgetTables() { tables.clear(); }

}  // namespace dos::detail

namespace dos::testing {

long TableBuilds() { return detail::builds; }

}  // namespace dos::testing
