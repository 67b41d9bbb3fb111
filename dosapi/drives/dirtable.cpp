#include "dosapi/drives/dirtable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dosapi/console/events.h"
#include "dosapi/dos_testing.h"
#include "dosapi/drives/drive_state.h"
#include "dosapi/drives/watch.h"

namespace dos::detail {
namespace {

// Never destroyed: the end of a run need not take the tables apart.
std::unordered_map<std::string, DirTable>& tables = *new std::unordered_map<std::string, DirTable>;
// Watch -> its tables: two paths may reach one directory.
std::unordered_map<int, std::vector<DirTable*>>& tablesOfWatch = *new std::unordered_map<int, std::vector<DirTable*>>;
long builds = 0;
uint64_t generation = 1;
// Set by NoteDirectoryChange for the NoteRemoved or NoteMoved that follows.
bool directoryChange = false;

// What the layer knows of an entry it has just put into a watched
// directory, until the watch tells of the entry.
struct Expected {
  int wd = -1;
  std::string host;
  EntryKind kind = EntryKind::kUnknown;
};
std::vector<Expected>& expected = *new std::vector<Expected>;

// An exchange of two entries (RENAME_EXCHANGE) tells of itself as two
// renames, the second out of the name the first came to: the watch of
// that name's directory sees it come by a rename and leave by a rename at
// once, and yet the name holds a file after it. So does a rename over a
// name and back out of it, after which the name is free: the events alike
// cannot tell the two apart. Per watch, the name that its last event
// brought in by a rename, while that is its last event (nothing else can
// come between the two halves: the host holds the directory for both).
std::unordered_map<int, std::string>& movedInLast = *new std::unordered_map<int, std::string>;
// The layer's own exchanges, by the watch and the name of the directory
// where the two halves meet, until the watch tells of them: after those
// both names are there.
struct Exchanged {
  int wd = -1;
  std::string host;
};
std::vector<Exchanged>& exchanged = *new std::vector<Exchanged>;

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

void Drop(const std::string& hostDir) {
  auto it = tables.find(hostDir);
  if (it == tables.end()) return;
  for (LastFound& r : lastFound) r.table = nullptr;
  auto watching = tablesOfWatch.find(it->second.wd);
  if (watching != tablesOfWatch.end()) {
    std::erase(watching->second, &it->second);
    if (watching->second.empty()) tablesOfWatch.erase(watching);
  }
  tables.erase(it);
  ++generation;
}

// The tables of a directory and of every directory below it.
void DropUnder(const std::string& hostDir) {
  const std::string below = hostDir == "/" ? hostDir : hostDir + "/";
  std::vector<std::string> gone;
  for (const auto& [path, table] : tables) {
    if (path == hostDir || path.compare(0, below.size(), below) == 0) gone.push_back(path);
  }
  for (const std::string& path : gone) Drop(path);
}

void DropAll() {
  for (LastFound& r : lastFound) r.table = nullptr;
  tables.clear();
  tablesOfWatch.clear();
  expected.clear();
  movedInLast.clear();
  exchanged.clear();
  ++generation;
}

// The tables of a watch's directory.
void DropTablesOf(int wd) {
  std::vector<std::string> gone;
  for (auto& [path, table] : tables) {
    if (table.wd == wd) gone.push_back(path);
  }
  for (const std::string& path : gone) Drop(path);
}

bool TakeExchanged(int wd, const std::string& host) {
  for (auto it = exchanged.begin(); it != exchanged.end(); ++it) {
    if (it->wd != wd || it->host != host) continue;
    exchanged.erase(it);
    return true;
  }
  return false;
}

// True for an event that an exchange's first half may have just come
// before: the name still holds an entry then, either of the two that
// changed places, or nothing after a rename back. An exchange of the
// layer's own leaves the name as the first half gave it; anyone else's is
// known only by reading the directory again.
bool EndsAnExchange(const WatchEvent& ev) {
  const bool joined = ev.kind == WatchEvent::Kind::kJoined && ev.moved;
  auto last = movedInLast.find(ev.wd);
  const bool ends =
      last != movedInLast.end() && ev.kind == WatchEvent::Kind::kLeft && ev.moved && last->second == ev.name;
  if (joined) {
    movedInLast[ev.wd] = ev.name;
  } else if (last != movedInLast.end()) {
    movedInLast.erase(last);
  }
  if (!ends) return false;
  if (!TakeExchanged(ev.wd, ev.name)) DropTablesOf(ev.wd);
  return true;
}

// What an entry that joined a watched directory is: what the layer knows
// of its own, else what the event tells.
EntryKind TakeExpected(const WatchEvent& ev) {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (it->wd != ev.wd || it->host != ev.name) continue;
    const EntryKind kind = it->kind;
    expected.erase(it);
    return kind;
  }
  return ev.isDir ? EntryKind::kDirectory : EntryKind::kUnknown;
}

// Brings the tables up to date with the events, in their order. A lost
// queue or a directory that moved or went behind our back (it, or one
// above it) ends every table: what paths name is no longer known.
void Apply(const std::vector<WatchEvent>& events) {
  for (const WatchEvent& ev : events) {
    if (ev.kind == WatchEvent::Kind::kOverflow || (ev.kind == WatchEvent::Kind::kLost && !TakeExpectedLost(ev.wd)) ||
        WatchedDirectoryLeft(ev)) {
      DropAll();
      ForgetWatches();
      return;
    }
    if (EndsAnExchange(ev)) continue;
    auto watching = tablesOfWatch.find(ev.wd);
    if (watching == tablesOfWatch.end()) continue;
    if (ev.kind == WatchEvent::Kind::kLost) {
      // A directory of our own removing or moving: its tables went then.
      DropTablesOf(ev.wd);
      continue;
    }
    const EntryKind kind = ev.kind == WatchEvent::Kind::kJoined ? TakeExpected(ev) : EntryKind::kUnknown;
    for (DirTable* t : watching->second) {
      if (ev.kind == WatchEvent::Kind::kJoined) {
        AddHost(*t, ev.name, kind);
      } else {
        RemoveHost(*t, ev.name);
      }
    }
  }
}

void ReadAndApply() {
  static std::vector<WatchEvent>& events = *new std::vector<WatchEvent>;
  events.clear();
  ReadEvents(events);
  Apply(events);
}

// Reads the watch's queue when a moment has come since it was last read.
void Sync() {
  if (ReadingDue()) ReadAndApply();
}

// The table of `hostDir` when it stands for the directory now: kept by a
// watch whose events are all applied, or read since the last moment.
DirTable* Current(const std::string& hostDir) {
  Sync();
  DirTable* t = Find(hostDir);
  if (t && (t->wd >= 0 || t->readAt == eventCount)) return t;
  return nullptr;
}

// Reads the directory into a new table, its watch started first: the
// events queued until then are taken before the reading, so that only
// those of later changes come to the new table.
DirTable* Build(const std::string& hostDir) {
  static const bool atExit = std::atexit(DropTablesAtExit) == 0;
  (void)atExit;
  const int wd = WatchDirectory(hostDir);
  if (wd >= 0) ReadAndApply();
  const int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Drop(hostDir);
    return nullptr;
  }
  struct stat st;
  std::vector<ReadEntry> entries;
  if (fstat(fd, &st) != 0 || !ReadDirectory(fd, entries)) {
    close(fd);
    Drop(hostDir);
    return nullptr;
  }
  ++builds;
  Drop(hostDir);
  DirTable& t = tables[hostDir];
  t.held.Keep(fd);
  t.st = st;
  FillTable(t, std::move(entries));
  // The reading before it may have ended every watch: then this one
  // stands until the next moment only.
  t.wd = wd >= 0 && WatchOf(hostDir) == wd ? wd : -1;
  t.readAt = eventCount;
  if (t.wd >= 0) tablesOfWatch[t.wd].push_back(&t);
  return &t;
}

DirTable* TableFor(const std::string& hostDir) {
  DirTable* t = Current(hostDir);
  return t ? t : Build(hostDir);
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
  } else if (KeptDirStatus(JoinHost(hostDir, name), *st)) {
    *seen = Seen::kKept;
    return true;
  }
  *seen = Seen::kTaken;
  return StatIn(t, hostDir, name, st);
}

bool FoundIn(const DirTable& t, const std::string& hostDir, const std::string& dos, std::string& host, struct stat* st,
             Look look, Seen* seen) {
  auto it = t.names.hostOf.find(dos);
  if (it == t.names.hostOf.end()) return false;
  // Listed, and gone on the host: gone.
  if (!EntryStatus(t, hostDir, it->second, st, look, seen)) return false;
  host = it->second;
  return true;
}

}  // namespace

bool FindHost(const std::string& hostDir, const std::string& dos, std::string& host, struct stat* st, Look look,
              Seen* seen) {
  struct stat local;
  struct stat* s = st ? st : &local;
  Seen seenLocal;
  Seen* sn = seen ? seen : &seenLocal;
  *sn = Seen::kTaken;
  // A current table answers at once, found or not.
  if (const DirTable* t = Current(hostDir)) return FoundIn(*t, hostDir, dos, host, s, look, sn);
  // Without one, the exact spelling comes first, so that a directory of
  // upper-case names is never read; a new reading gives a host entry spelt
  // exactly as the DOS name that name.
  const std::string exact = JoinHost(hostDir, dos);
  if (KeptDirStatus(exact, *s)) {
    *sn = Seen::kKept;
    host = dos;
    return true;
  }
  if (stat(exact.c_str(), s) == 0) {
    host = dos;
    return true;
  }
  const DirTable* t = Build(hostDir);
  return t && FoundIn(*t, hostDir, dos, host, s, look, sn);
}

bool KeptDirStatus(const std::string& hostDir, struct stat& st) {
  const DirTable* t = Current(hostDir);
  if (!t) return false;
  st = t->st;
  return true;
}

uint64_t TablesGeneration() { return generation; }

bool StillListed(const std::string& hostDir, const ListStamp& stamp, const ListedName& e) {
  if (e.kind == EntryKind::kUnknown) return false;
  const DirTable* t = Current(hostDir);
  if (!t || t->st.st_dev != stamp.dev || t->st.st_ino != stamp.ino) return false;
  auto it = t->names.hostOf.find(e.dos);
  return it != t->names.hostOf.end() && it->second == e.host && KindIn(*t, e.host) == e.kind;
}

std::string DosNameOf(const std::string& hostDir, const std::string& host) {
  const DirTable* t = TableFor(hostDir);
  return t ? DosOfHost(*t, host) : std::string();
}

std::shared_ptr<const SortedNames> ListNames(const std::string& hostDir, ListStamp* stamp) {
  DirTable* t = TableFor(hostDir);
  if (!t) return nullptr;
  if (stamp) {
    stamp->dev = t->st.st_dev;
    stamp->ino = t->st.st_ino;
  }
  return SortedList(*t);
}

std::string NameIfAddedTo(const std::string& hostDir, const std::string& host) {
  const DirTable* t = TableFor(hostDir);
  return t ? NameIfAdded(host, t->names) : std::string();
}

ino_t KnownInode(const std::string& hostDir, const std::string& host) {
  const DirTable* t = Current(hostDir);
  return t ? InodeIn(*t, host) : 0;
}

DirStamp StampDir(const std::string& hostDir) { return {hostDir}; }

DirStamp StampDirFrom(const std::string& hostDir, const struct stat& /*st*/) { return {hostDir}; }

void NoteDirectoryChange() {
  ++generation;
  directoryChange = true;
}

void NoteAdded(DirStamp& /*before*/, const std::string& /*host*/) {
  NoteEvent();
  directoryChange = false;
}

void NoteRemoved(DirStamp& before, const std::string& dos) {
  NoteEvent();
  if (!std::exchange(directoryChange, false)) return;
  // A directory of ours removed: its tables and watch go now, and the
  // watch's end, still to be read, is no change behind our back.
  std::string host = dos;
  if (const DirTable* t = Find(before.dir)) {
    auto it = t->names.hostOf.find(dos);
    if (it != t->names.hostOf.end()) host = it->second;
  }
  const std::string path = JoinHost(before.dir, host);
  ExpectLost(path, 2);
  DropUnder(path);
}

void NoteMoved(DirStamp& from, const std::string& fromHost, DirStamp& to, const std::string& host, EntryKind kind) {
  NoteEvent();
  if (const DirTable* t = Find(to.dir); t && t->wd >= 0) expected.push_back({t->wd, host, kind});
  if (!std::exchange(directoryChange, false)) return;
  // A directory of ours moved: the tables below its old path name nothing
  // now, and its watch's move is no change behind our back.
  const std::string path = JoinHost(from.dir, fromHost);
  ExpectLost(path, 1);
  DropUnder(path);
}

void NoteExchanged(DirStamp& to, const std::string& host) {
  NoteEvent();
  if (const DirTable* t = Find(to.dir); t && t->wd >= 0) exchanged.push_back({t->wd, host});
}

void NoteNameFoundTaken() { NoteEvent(); }

bool AnotherSpellingAppeared(const std::string& dirHost, const std::string& dos, const std::string& host) {
  NoteEvent();
  // The watch's events up to now, the entry's own among them; where no
  // watch tells, a new reading.
  const DirTable* t = TableFor(dirHost);
  // A directory that cannot be read tells of no other spelling.
  return t && !NameIsOnlyHosts(*t, dos, host);
}

int HeldDirFd(const std::string& hostDir, const struct stat& dirSt) {
  const DirTable* t = Find(hostDir);
  if (!t || t->st.st_dev != dirSt.st_dev || t->st.st_ino != dirSt.st_ino) return -1;
  return t->held.fd;
}

void DropTablesAtExit() {
  DropAll();
  EndWatchesAtExit();
}

void ForgetTables() {
  DropAll();
  ForgetWatches();
}

}  // namespace dos::detail

namespace dos::testing {

long TableBuilds() { return detail::builds; }

}  // namespace dos::testing
