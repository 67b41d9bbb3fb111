#include "dosapi/drives/table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace dos::detail {
namespace {

// Tables that hold an open directory: past this many, a table works by
// paths alone. Only descriptors beyond those the DOS handles, scans and the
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

EntryKind KindOf(unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kDirectory;
  return EntryKind::kUnknown;
}

// The upper-case spelling of a plain (8.3) host name, which is the DOS
// name it owns or waits for; "" for any other name.
std::string PlainUpper(const std::string& host) {
  std::string upper;
  return IsPlainName(host, &upper) ? upper : std::string();
}

void Unwait(DirTable& t, const std::string& dos, const std::string& host) {
  auto it = t.waiting.find(dos);
  if (it == t.waiting.end()) return;
  auto& hosts = it->second;
  hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
  if (hosts.empty()) t.waiting.erase(it);
}

// The name's owner went: the variant a reading would give it takes it,
// the exact upper-case spelling first, then the lowest in byte order.
void Promote(DirTable& t, const std::string& dos) {
  if (t.waiting.empty()) return;
  auto it = t.waiting.find(dos);
  if (it == t.waiting.end()) return;
  std::vector<std::string>& hosts = it->second;
  auto next = std::find(hosts.begin(), hosts.end(), dos);
  if (next == hosts.end()) next = std::min_element(hosts.begin(), hosts.end());
  const std::string host = *next;
  hosts.erase(next);
  if (hosts.empty()) t.waiting.erase(it);
  auto alias = t.aliasOf.find(host);
  if (alias != t.aliasOf.end()) {
    t.names.hostOf.erase(alias->second);
    ReleaseAlias(host, alias->second, t.names);
    t.aliasOf.erase(alias);
  }
  t.names.hostOf.emplace(dos, host);
}

void SetKind(DirTable& t, const std::string& host, EntryKind kind) {
  if (kind != EntryKind::kFile) {
    t.notFiles.insert_or_assign(host, kind);
  } else if (!t.notFiles.empty()) {
    t.notFiles.erase(host);
  }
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

}  // namespace

void HeldDir::Drop() {
  if (fd < 0) return;
  close(fd);
  fd = -1;
  --tableFds;
}

void HeldDir::Keep(int dirFd) {
  Drop();
  if (tableFds < TableFdLimit()) {
    fd = dirFd;
    ++tableFds;
  } else {
    close(dirFd);
  }
}

bool ReadDirectory(int fd, std::vector<ReadEntry>& entries) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    entries.push_back({e->d_name, KindOf(e->d_type), e->d_ino});
  }
  closedir(dir);
  return true;
}

void FillTable(DirTable& t, std::vector<ReadEntry> entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  t.notFiles.clear();
  t.inodes.clear();
  t.inodes.reserve(entries.size());
  for (ReadEntry& e : entries) {
    if (e.kind != EntryKind::kFile) t.notFiles.emplace(e.host, e.kind);
    if (e.ino != 0) t.inodes.emplace(e.host, e.ino);
    names.push_back(std::move(e.host));
  }
  BuildNames(std::move(names), t.names);
  t.aliasOf.clear();
  t.waiting.clear();
  for (const auto& [dos, host] : t.names.hostOf) {
    // Most names are their own DOS name: only the others need noting.
    if (host == dos) continue;
    const std::string upper = PlainUpper(host);
    if (upper == dos) continue;
    t.aliasOf.emplace(host, dos);
    if (!upper.empty()) t.waiting[upper].push_back(host);
  }
  t.sorted.reset();
}

std::string DosOfHost(const DirTable& t, const std::string& host) {
  auto alias = t.aliasOf.find(host);
  if (alias != t.aliasOf.end()) return alias->second;
  std::string upper = PlainUpper(host);
  if (upper.empty()) return {};
  auto it = t.names.hostOf.find(upper);
  return it != t.names.hostOf.end() && it->second == host ? upper : std::string();
}

void AddHost(DirTable& t, const std::string& host, EntryKind kind) {
  SetKind(t, host, kind);
  t.sorted.reset();
  // Only a reading tells an entry's inode; one come since is looked at.
  if (!t.inodes.empty()) t.inodes.erase(host);
  std::string upper;
  if (IsPlainName(host, &upper)) {
    auto [it, added] = t.names.hostOf.emplace(upper, host);
    // Its own name's new owner, or put in the place of one of its name.
    if (added || it->second == host) return;
  }
  if (t.aliasOf.count(host) != 0) return;  // in the place of one waiting under an alias
  const std::string dos = AddName(host, t.names);
  if (dos.empty()) {  // no alias left: the entry has no DOS name
    t.notFiles.erase(host);
    return;
  }
  t.aliasOf.emplace(host, dos);
  if (!upper.empty()) t.waiting[upper].push_back(host);
}

void RemoveHost(DirTable& t, const std::string& host) {
  if (!t.notFiles.empty()) t.notFiles.erase(host);
  // The inode stays with the name until another entry comes to it: what a
  // move of the layer's own is taken back by when it has to.
  auto alias = t.aliasOf.find(host);
  if (alias != t.aliasOf.end()) {
    t.names.hostOf.erase(alias->second);
    ReleaseAlias(host, alias->second, t.names);
    t.aliasOf.erase(alias);
    const std::string upper = PlainUpper(host);
    if (!upper.empty()) Unwait(t, upper, host);
    t.sorted.reset();
    return;
  }
  const std::string upper = PlainUpper(host);
  if (upper.empty()) return;
  auto it = t.names.hostOf.find(upper);
  if (it == t.names.hostOf.end() || it->second != host) return;
  t.names.hostOf.erase(it);
  t.sorted.reset();
  Promote(t, upper);
}

EntryKind KindIn(const DirTable& t, const std::string& host) {
  if (t.notFiles.empty()) return EntryKind::kFile;
  auto it = t.notFiles.find(host);
  return it == t.notFiles.end() ? EntryKind::kFile : it->second;
}

ino_t InodeIn(const DirTable& t, const std::string& host) {
  auto it = t.inodes.find(host);
  return it == t.inodes.end() ? 0 : it->second;
}

bool NameIsOnlyHosts(const DirTable& t, const std::string& dos, const std::string& host) {
  auto it = t.names.hostOf.find(dos);
  return it != t.names.hostOf.end() && it->second == host && t.waiting.find(dos) == t.waiting.end();
}

std::shared_ptr<const SortedNames> SortedList(DirTable& t) {
  if (t.sorted) return t.sorted;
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
    list->push_back({dos, host, KindIn(t, host)});
  }
  t.sorted = list;
  return t.sorted;
}

}  // namespace dos::detail
