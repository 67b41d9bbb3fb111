#include "dosapi/drives/dirtable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "dosapi/console/clock.h"
#include "dosapi/console/events.h"
#include "dosapi/dos_testing.h"
#include "dosapi/drives/drive_state.h"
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

// When a proof was made, and the moments counted then.
struct Proof {
  int64_t at = 0;
  uint64_t epoch = 0;  // 0: never made
  uint64_t outside = 0;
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
  // The directory's status at the last proof that the table is current.
  // A look at the path proves both that the path still names the
  // directory and what the directory holds; a look at the held directory
  // proves only the second.
  struct stat st = {};
  Proof path;
  Proof content;
};

// How long a proof that a table is current stands for its directory.
constexpr int64_t kFreshNs = 1'000'000;
// Moves with every change of our own, which ends every proof of what a
// directory holds: the change may have reached one directory through
// another path. The tables it was made in are proven again right after it.
uint64_t epoch = 1;
// Moves with every change of our own to a directory entry, which may have
// moved or removed a directory that some path named: it ends every proof
// of a path.
uint64_t pathEpoch = 1;
// Our own changes among the moments of events.h; the others (a key taken,
// a program run) may have let another program change anything.
uint64_t ownEvents = 0;

uint64_t OutsideEvents() { return eventCount - ownEvents; }

bool Holds(const Proof& p, uint64_t e, int64_t now, int64_t within = kFreshNs) {
  return p.epoch == e && p.outside == OutsideEvents() && now - p.at < within;
}

bool Fresh(const DirTable& t) {
  const int64_t now = MonotonicNs();
  return Holds(t.path, pathEpoch, now) && Holds(t.content, epoch, now);
}

// A look at the directory by its path; `at` is when `st` was taken, or
// just before.
void Prove(DirTable& t, const struct stat& st, int64_t at) {
  t.st = st;
  t.path = {at, pathEpoch, OutsideEvents()};
  t.content = {at, epoch, OutsideEvents()};
}

void OwnChange() {
  NoteEvent();
  ++ownEvents;
  ++epoch;
}

// Wider than the step of the clock that host file systems stamp
// directories with. A time with digits below the millisecond comes from a
// file system that keeps fine times, stamped from the kernel's tick; any
// other may step by whole seconds (two on FAT).
constexpr int64_t kFineClockStepNs = 50'000'000;
constexpr int64_t kCoarseClockStepNs = 2'000'000'000;

// Never destroyed: the end of a run need not take the tables apart.
std::unordered_map<std::string, DirTable>& tables = *new std::unordered_map<std::string, DirTable>;
long builds = 0;

// The tables found last: a move asks for the same two again and again,
// and comparing a path costs less than hashing it. Tables stay where they
// are in the map until erased, which empties this.
struct LastFound {
  std::string dir;
  DirTable* table = nullptr;
};
LastFound lastFound[2];
int nextRecent = 0;

DirTable* Find(const std::string& hostDir) {
  for (const LastFound& r : lastFound) {
    if (r.table && r.dir == hostDir) return r.table;
  }
  auto it = tables.find(hostDir);
  if (it == tables.end()) return nullptr;
  LastFound& r = lastFound[nextRecent];
  nextRecent ^= 1;
  r.dir = hostDir;
  r.table = &it->second;
  return r.table;
}

void Erase(const std::string& hostDir) {
  for (LastFound& r : lastFound) r.table = nullptr;
  tables.erase(hostDir);
}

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
  DirTable* known = Find(hostDir);
  if (known && !(reread && known->racy) && Fresh(*known)) return known;
  const int64_t at = MonotonicNs();
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (known && SameDir(*known, st) && !(reread && known->racy)) {
    Prove(*known, st, at);
    return known;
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
  Prove(t, st, at);
  return &t;
}

// The table of `hostDir` when it is current: fresh, or proven now by the
// caller's status `dirSt` or a look at the directory. *fresh tells which.
DirTable* CurrentTable(const std::string& hostDir, const struct stat* dirSt, bool* fresh) {
  *fresh = false;
  DirTable* found = Find(hostDir);
  if (!found) return nullptr;
  DirTable& t = *found;
  if (Fresh(t)) {
    *fresh = true;
    return &t;
  }
  const int64_t at = MonotonicNs();
  struct stat dir;
  // A stale table is read anew before it is used again; its directory
  // need not stay open until then (it may be gone for good).
  if ((!dirSt && stat(hostDir.c_str(), &dir) != 0) || !SameDir(t, dirSt ? *dirSt : dir)) {
    t.held.Drop();
    return nullptr;
  }
  Prove(t, dirSt ? *dirSt : dir, at);
  return &t;
}

// What the reading (or the layer's own change) said an entry is.
EntryKind KindIn(const DirTable& t, const std::string& host) {
  if (t.notFiles.empty()) return EntryKind::kFile;
  auto it = t.notFiles.find(host);
  return it == t.notFiles.end() ? EntryKind::kFile : it->second;
}

// The status kept by the table of the directory `hostPath`, when fresh.
bool KeptStatus(const std::string& hostPath, struct stat& st) {
  const DirTable* t = Find(hostPath);
  if (!t || !Fresh(*t)) return false;
  st = t->st;
  return true;
}

// The status of a name of the table's directory, links followed.
bool StatIn(const DirTable& t, const std::string& hostDir, const std::string& name, struct stat* st) {
  if (t.held.fd >= 0) return fstatat(t.held.fd, name.c_str(), st, 0) == 0;
  return stat(JoinHost(hostDir, name).c_str(), st) == 0;
}

// The status of a name of the current table's directory: what the
// table's reading or its own table tells, where that is enough.
bool EntryStatus(const DirTable& t, const std::string& hostDir, const std::string& name, struct stat* st, Look look,
                 Seen* seen) {
  if (KindIn(t, name) == EntryKind::kFile) {
    if (look == Look::kKind) {
      *st = {};
      st->st_mode = S_IFREG;
      *seen = Seen::kKind;
      return true;
    }
  } else if (KeptStatus(JoinHost(hostDir, name), *st)) {
    *seen = Seen::kKept;
    return true;
  }
  *seen = Seen::kTaken;
  return StatIn(t, hostDir, name, st);
}

// The table when it is still the one current at `before`, proven again
// after our change by a look at its path: the change went to the
// directory the path names, and should the path name another directory by
// now, the table goes.
DirTable* TableAtStamp(DirStamp& before) {
  if (!before.ok) return nullptr;
  DirTable* found = Find(before.dir);
  if (!found) return nullptr;
  if (!SameTime(found->mtime, before.mtime)) {
    Erase(before.dir);
    return nullptr;
  }
  DirTable& t = *found;
  const int64_t at = MonotonicNs();
  // The held directory is the one the path named a moment ago: a look at
  // it tells what it holds now. The path is looked at again well before
  // its proof ends, so that a run of changes never lets it lapse.
  const bool byPath = t.held.fd < 0 || !Holds(t.path, pathEpoch, at, kFreshNs / 2);
  struct stat st;
  if ((byPath ? stat(before.dir.c_str(), &st) : fstat(t.held.fd, &st)) != 0 || st.st_dev != t.dev ||
      st.st_ino != t.ino) {
    Erase(before.dir);
    return nullptr;
  }
  t.mtime = st.st_mtim;
  // From here on our own changes move the time; a change of another program
  // within the same clock step as one of ours goes unseen, as it would by
  // the time alone.
  t.racy = false;
  before.mtime = st.st_mtim;
  if (byPath) {
    Prove(t, st, at);
  } else {
    t.st = st;
    t.content = {at, epoch, OutsideEvents()};
  }
  return &t;
}

// `kind`: what the entry is known to be; an entry the layer made itself is
// kUnknown, only a look at it tells.
void AddTo(DirTable& t, const std::string& host, EntryKind kind = EntryKind::kUnknown) {
  AddName(host, t.names);
  if (kind != EntryKind::kFile) {
    t.notFiles.insert_or_assign(host, kind);
  } else if (!t.notFiles.empty()) {
    t.notFiles.erase(host);
  }
  t.sorted.reset();
}

void RemoveFrom(DirTable& t, const std::string& dos) {
  t.names.hostOf.erase(dos);
  t.sorted.reset();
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
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): sort key bytes, not a string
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
              const struct stat* dirSt, Look look, Seen* seen) {
  struct stat local;
  struct stat* s = st ? st : &local;
  Seen seenLocal;
  Seen* sn = seen ? seen : &seenLocal;
  *sn = Seen::kTaken;
  // A current table answers at once. Without one, the exact spelling comes
  // first, so that a directory of upper-case names is never read; a host
  // entry spelt exactly as the DOS name always owns that name.
  bool fresh = false;
  DirTable* t = CurrentTable(hostDir, dirSt, &fresh);
  if (t) {
    auto it = t->names.hostOf.find(dos);
    if (it != t->names.hostOf.end()) {
      if (EntryStatus(*t, hostDir, it->second, s, look, sn)) {
        host = it->second;
        return true;
      }
    } else if (fresh && !t->racy) {
      return false;
    }
  }
  // Also after a miss of a table just proven: an entry made within the
  // clock tick of the table's reading leaves the directory's time as it
  // was.
  *sn = Seen::kTaken;
  const std::string exact = JoinHost(hostDir, dos);
  bool found = false;
  if (t) {
    found = StatIn(*t, hostDir, dos, s);
  } else if (KeptStatus(exact, *s)) {
    found = true;
    *sn = Seen::kKept;
  } else {
    found = stat(exact.c_str(), s) == 0;
  }
  if (found) {
    host = dos;
    return true;
  }
  if (t && !t->racy) return false;
  t = TableFor(hostDir, true);
  if (!t) return false;
  auto it = t->names.hostOf.find(dos);
  if (it == t->names.hostOf.end()) return false;
  if (!EntryStatus(*t, hostDir, it->second, s, look, sn)) return false;
  host = it->second;
  return true;
}

bool KeptDirStatus(const std::string& hostDir, struct stat& st) { return KeptStatus(hostDir, st); }

bool StillListed(const std::string& hostDir, const ListStamp& stamp, const ListedName& e) {
  // A reading that came within the clock step of a change may hold an
  // entry that another program removed unseen: only a look tells.
  if (stamp.racy || e.kind == EntryKind::kUnknown) return false;
  bool fresh = false;
  const DirTable* t = CurrentTable(hostDir, nullptr, &fresh);
  if (!t || t->racy || t->dev != stamp.dev || t->ino != stamp.ino) return false;
  auto it = t->names.hostOf.find(e.dos);
  return it != t->names.hostOf.end() && it->second == e.host && KindIn(*t, e.host) == e.kind;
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
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  return s;
}

DirStamp StampDir(const std::string& hostDir) {
  struct stat st;
  if (KeptStatus(hostDir, st) || stat(hostDir.c_str(), &st) == 0) return StampDirFrom(hostDir, st);
  DirStamp s;
  s.dir = hostDir;
  return s;
}

void NoteDirectoryChange() { ++pathEpoch; }

void NoteAdded(DirStamp& before, const std::string& host) {
  OwnChange();
  if (DirTable* t = TableAtStamp(before)) AddTo(*t, host);
}

void NoteRemoved(DirStamp& before, const std::string& dos) {
  OwnChange();
  if (DirTable* t = TableAtStamp(before)) RemoveFrom(*t, dos);
}

void NoteMoved(DirStamp& from, const std::string& dos, DirStamp& to, const std::string& host, EntryKind kind) {
  OwnChange();
  DirTable* f = TableAtStamp(from);
  if (f) RemoveFrom(*f, dos);
  const bool oneDirectory = from.ok && to.ok && from.dev == to.dev && from.ino == to.ino;
  if (to.dir == from.dir) {
    if (f) AddTo(*f, host, kind);
    to.mtime = from.mtime;
    return;
  }
  if (oneDirectory) {
    // One directory through two paths: the table of the first shows both
    // changes, that of the second is read anew when next used.
    if (f) AddTo(*f, host, kind);
    Erase(to.dir);
    return;
  }
  if (DirTable* t = TableAtStamp(to)) AddTo(*t, host, kind);
}

int HeldDirFd(const std::string& hostDir, const struct stat& dirSt) {
  const DirTable* t = Find(hostDir);
  if (!t || !SameDir(*t, dirSt)) return -1;
  return t->held.fd;
}

void ForgetTables() {
  for (LastFound& r : lastFound) r.table = nullptr;
  tables.clear();
}

}  // namespace dos::detail

namespace dos::testing {

long TableBuilds() { return detail::builds; }

}  // namespace dos::testing
