#include "dosapi/dirtable.h"

#include <dirent.h>

#include <cstring>
#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "dosapi/dos_testing.h"
#include "dosapi/drive_state.h"
#include "dosapi/names.h"

namespace dos::detail {
namespace {

struct DirTable {
  NameTable names;
  struct timespec mtime = {};
  // Read within the clock step of the directory's last change: another
  // program may have changed it again without moving its time, so a name
  // the table lacks is looked for again by a new reading.
  bool racy = false;
  // The pairs in DOS-name order, made when a scan asks; dropped by every
  // change of `names`.
  std::shared_ptr<const SortedNames> sorted;
};

// Wider than the coarse clock that host file systems stamp directories with.
constexpr int64_t kClockStepNs = 1'000'000'000;

std::unordered_map<std::string, DirTable> tables;
long builds = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ReadHostNames(const std::string& hostDir, std::vector<std::string>& names) {
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return false;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  return true;
}

bool Recent(const struct timespec& t) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t age = (int64_t{now.tv_sec} - t.tv_sec) * 1'000'000'000 + (now.tv_nsec - t.tv_nsec);
  return age < kClockStepNs;
}

// The table of a directory, rebuilt when the directory changed behind us
// (or, with `reread`, when it was read too soon after a change).
DirTable* TableFor(const std::string& hostDir, bool reread = false) {
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto it = tables.find(hostDir);
  if (it != tables.end() && SameTime(it->second.mtime, st.st_mtim) && !(reread && it->second.racy)) {
    return &it->second;
  }
  std::vector<std::string> names;
  if (!ReadHostNames(hostDir, names)) return nullptr;
  ++builds;
  DirTable& t = tables[hostDir];
  // The time read before the listing: a change during it shows as a newer
  // time at the next lookup.
  t.mtime = st.st_mtim;
  t.racy = Recent(st.st_mtim);
  BuildNames(std::move(names), t.names);
  t.sorted.reset();
  return &t;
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
  struct stat st;
  if (stat(before.dir.c_str(), &st) != 0) {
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
    valid = (dirSt || stat(hostDir.c_str(), &dir) == 0) && SameTime(cached->second.mtime, dir.st_mtim);
    if (valid) {
      auto it = cached->second.names.hostOf.find(dos);
      if (it != cached->second.names.hostOf.end() && stat(JoinHost(hostDir, it->second).c_str(), s) == 0) {
        host = it->second;
        return true;
      }
    }
  }
  // Also after a miss of a valid table: an entry made within the clock tick
  // of the table's reading leaves the directory's time as it was.
  if (stat(JoinHost(hostDir, dos).c_str(), s) == 0) {
    host = dos;
    return true;
  }
  if (valid && !cached->second.racy) return false;
  DirTable* t = TableFor(hostDir, true);
  if (!t) return false;
  auto it = t->names.hostOf.find(dos);
  if (it == t->names.hostOf.end()) return false;
  if (stat(JoinHost(hostDir, it->second).c_str(), s) != 0) return false;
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

std::shared_ptr<const SortedNames> ListNames(const std::string& hostDir) {
  DirTable* t = TableFor(hostDir, true);
  if (!t) return nullptr;
  if (!t->sorted) {
    auto list = std::make_shared<SortedNames>(t->names.hostOf.begin(), t->names.hostOf.end());
    // DOS names are unique in a table, so the first of the pair decides.
    std::sort(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    t->sorted = std::move(list);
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
  if (DirTable* t = TableAtStamp(before)) {
    AddName(host, t->names);
    t->sorted.reset();
  }
}

void NoteRemoved(DirStamp& before, const std::string& dos) {
  if (DirTable* t = TableAtStamp(before)) {
    t->names.hostOf.erase(dos);
    t->sorted.reset();
  }
}

void ForgetTables() { tables.clear(); }

}  // namespace dos::detail

namespace dos::testing {

long TableBuilds() { return detail::builds; }

}  // namespace dos::testing
