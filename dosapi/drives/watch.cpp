#include "dosapi/drives/watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "dosapi/console/events.h"
#include "dosapi/dos_testing.h"
#include "dosapi/drives/dirtable.h"

namespace dos::detail {
namespace {

// Local file systems: every change on them passes through this kernel,
// which tells each watch of it. Network and userspace file systems (NFS,
// CIFS, FUSE, 9p, Ceph...) see other clients' changes late or never.
constexpr long kLocalTypes[] = {
    0xEF53,                                      // ext2, ext3, ext4
    0x01021994,                                  // tmpfs
    0x858458F6,                                  // ramfs
    0x9123683E,                                  // btrfs
    0x58465342,                                  // xfs
    0xF2F52010,                                  // f2fs
    0x3153464A,                                  // jfs
    0x52654973,                                  // reiserfs
    0x3434,                                      // nilfs
    0xCA451A4E,                                  // bcachefs
    0x2FC12FC1,                                  // zfs
    0x794C7630,                                  // overlayfs: its layers are changed through it alone
    0x4D44,                                      // vfat, msdos
    0x2011BAB0,                                  // exfat
    0x7366746E,                                  // ntfs3
    0x482B,                                      // hfsplus
    0x4244,                                      // hfs
    0x9660,                                      // iso9660
    0x15013346,                                  // udf
    0x73717368,                                  // squashfs
    0xE0F5E1E2,                                  // erofs
    0x137F,     0x138F, 0x2468, 0x2478, 0x4D5A,  // minix
};

// What a table's directory is watched for, and what a directory above
// one is watched for: only its own move or removal, which would change
// what the paths below it name. The host tells of a directory's removal
// only once nobody holds it open (or has it as working directory), so the
// one that holds a table's directory is watched for removals in it too.
constexpr uint32_t kContent = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kParent = kSelf | IN_DELETE;
// A link on the path is refused (IN_DONT_FOLLOW, IN_ONLYDIR): what a link
// names may change without any event of the directories it leads to.
constexpr uint32_t kAdd = IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

struct Watched {
  int wd = -1;
  uint32_t mask = 0;
};

int fd = -1;
bool unavailable = false;
// Set at the process's end: no watch is started after it.
bool ended = false;
// The moment of the last reading; none yet.
uint64_t readAt = UINT64_MAX;
// Host path -> its watch, for the directories watched now.
std::unordered_map<std::string, Watched>& watched = *new std::unordered_map<std::string, Watched>;
// Watch -> the paths it is watched by (two paths may reach one directory).
std::unordered_map<int, std::vector<std::string>>& pathsOf = *new std::unordered_map<int, std::vector<std::string>>;
// Paths that no watch can tell of (until the watches are started afresh).
std::unordered_set<std::string>& unwatchable = *new std::unordered_set<std::string>;
// Watch -> how many of its kLost events come of the layer's own changes.
std::unordered_map<int, int>& expectedLost = *new std::unordered_map<int, int>;

// Test seams.
long pretendedType = 0;
bool watchesRefused = false;

// A host path as the watches know it: repeated "/" as one. Empty when it
// holds "." or "..", which a path of the layer's own never does: one given
// otherwise is not followed through them.
std::string Normal(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string out = "/";
  size_t pos = 1;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return {};
    if (out.size() > 1) out += '/';
    out.append(part);
  }
  return out;
}

bool Instance() {
  if (fd >= 0) return true;
  if (unavailable || watchesRefused || ended) return false;
  fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) unavailable = true;  // no inotify here, or the limit of instances
  return fd >= 0;
}

bool Trusted(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  return WatchTrustedOn(pretendedType != 0 ? pretendedType : static_cast<long>(fs.f_type));
}

// Watches one directory for `mask`; false when no watch tells of it.
bool Watch(const std::string& path, uint32_t mask, int* wd) {
  auto it = watched.find(path);
  if (it != watched.end() && (it->second.mask & mask) == mask) {
    *wd = it->second.wd;
    return true;
  }
  if (unwatchable.count(path) != 0) return false;
  // A link, gone, unreadable, the limit of watches reached, or a file
  // system of which a watch may not tell everything.
  const int w = Trusted(path) ? inotify_add_watch(fd, path.c_str(), mask | kAdd) : -1;
  if (w < 0) {
    unwatchable.insert(path);
    return false;
  }
  Watched& entry = watched[path];
  if (entry.mask == 0) pathsOf[w].push_back(path);
  entry.wd = w;
  entry.mask |= mask;
  *wd = w;
  return true;
}

void Unwatch(std::unordered_map<std::string, Watched>::iterator it) {
  auto paths = pathsOf.find(it->second.wd);
  if (paths != pathsOf.end()) {
    std::erase(paths->second, it->first);
    if (paths->second.empty()) pathsOf.erase(paths);
  }
  watched.erase(it);
}

}  // namespace

bool WatchTrustedOn(long fsType) {
  for (long local : kLocalTypes) {
    if (fsType == local) return true;
  }
  return false;
}

int WatchDirectory(const std::string& hostDir) {
  const std::string dir = Normal(hostDir);
  if (dir.empty() || !Instance()) return -1;
  // Every directory from the root down: a move of any of them changes
  // what the path names.
  std::string prefix = "/";
  int wd = -1;
  size_t pos = 1;
  while (true) {
    const bool last = pos >= dir.size();
    const bool parent = !last && dir.find('/', pos) == std::string::npos;
    if (!Watch(prefix, last ? kContent | kSelf : parent ? kParent : kSelf, &wd)) return -1;
    if (last) return wd;
    size_t end = dir.find('/', pos);
    if (end == std::string::npos) end = dir.size();
    if (prefix.size() > 1) prefix += '/';
    prefix.append(dir, pos, end - pos);
    pos = end + 1;
  }
}

bool ReadingDue() { return readAt != eventCount; }

void ReadEvents(std::vector<WatchEvent>& events) {
  readAt = eventCount;
  if (fd < 0) return;
  alignas(struct inotify_event) char buf[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more queued
    ParseEvents(buf, static_cast<size_t>(n), events);
    // A read that left room for another event took all there were.
    if (static_cast<size_t>(n) <= sizeof buf - (sizeof(struct inotify_event) + NAME_MAX + 1)) return;
  }
}

void ParseEvents(const char* data, size_t size, std::vector<WatchEvent>& events) {
  size_t pos = 0;
  while (pos + sizeof(struct inotify_event) <= size) {
    struct inotify_event e;
    std::memcpy(&e, data + pos, sizeof e);
    const char* name = data + pos + sizeof e;
    pos += sizeof e + e.len;
    if (pos > size) break;
    WatchEvent ev;
    ev.wd = e.wd;
    if (e.mask & IN_Q_OVERFLOW) {
      ev.kind = WatchEvent::Kind::kOverflow;
    } else if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      ev.kind = WatchEvent::Kind::kLost;
    } else if (e.len > 0 && (e.mask & (IN_CREATE | IN_MOVED_TO))) {
      ev.kind = WatchEvent::Kind::kJoined;
      ev.isDir = (e.mask & IN_ISDIR) != 0;
      ev.moved = (e.mask & IN_MOVED_TO) != 0;
      ev.name = name;  // NUL-padded to its length
    } else if (e.len > 0 && (e.mask & (IN_DELETE | IN_MOVED_FROM))) {
      ev.kind = WatchEvent::Kind::kLeft;
      ev.isDir = (e.mask & IN_ISDIR) != 0;
      ev.moved = (e.mask & IN_MOVED_FROM) != 0;
      ev.name = name;
    } else {
      continue;
    }
    events.push_back(std::move(ev));
  }
}

int WatchOf(const std::string& hostDir) {
  auto it = watched.find(Normal(hostDir));
  return it == watched.end() ? -1 : it->second.wd;
}

bool WatchedDirectoryLeft(const WatchEvent& ev) {
  if (ev.kind != WatchEvent::Kind::kLeft || !ev.isDir) return false;
  auto it = pathsOf.find(ev.wd);
  if (it == pathsOf.end()) return false;
  for (const std::string& path : it->second) {
    if (watched.count(path == "/" ? "/" + ev.name : path + "/" + ev.name) != 0) return true;
  }
  return false;
}

void ExpectLost(const std::string& hostDir, int count) {
  const std::string dir = Normal(hostDir);
  auto it = watched.find(dir);
  if (it == watched.end()) return;
  expectedLost[it->second.wd] += count;
  // The watches go with their directories, or follow them elsewhere: these
  // paths name them no more.
  const std::string below = dir + "/";
  std::vector<std::string> gone;
  for (const auto& [path, w] : watched) {
    if (path == dir || path.compare(0, below.size(), below) == 0) gone.push_back(path);
  }
  for (const std::string& path : gone) Unwatch(watched.find(path));
}

bool TakeExpectedLost(int wd) {
  auto it = expectedLost.find(wd);
  if (it == expectedLost.end()) return false;
  if (--it->second == 0) expectedLost.erase(it);
  return true;
}

void EndWatchesAtExit() {
  // The host ends a watch removed alone at once, where closing the
  // instance, with its watches or just after they went, holds the process
  // for milliseconds (5 to 20 here), more than a small move takes as a
  // whole. So each watch goes first, and the instance is left open for the
  // exit, which closes it without the wait.
  if (fd >= 0) {
    for (const auto& [wd, paths] : pathsOf) inotify_rm_watch(fd, wd);
  }
  fd = -1;
  ended = true;
  ForgetWatches();
}

void ForgetWatches() {
  if (fd >= 0) close(fd);
  fd = -1;
  watched.clear();
  pathsOf.clear();
  unwatchable.clear();
  expectedLost.clear();
  readAt = UINT64_MAX;
}

}  // namespace dos::detail

namespace dos::testing {

void PretendFileSystemType(long type) {
  detail::pretendedType = type;
  detail::ForgetTables();
}

void RefuseWatches(bool refused) {
  detail::watchesRefused = refused;
  detail::ForgetTables();
}

void EndWatchesAsAtExit(bool end) {
  if (end) {
    detail::DropTablesAtExit();
  } else {
    detail::ended = false;
  }
}

int WatchedDirectories() { return static_cast<int>(detail::watched.size()); }

}  // namespace dos::testing
