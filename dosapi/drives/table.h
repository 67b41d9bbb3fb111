// One directory's table: the DOS name of every host entry, what the
// directory's reading or the layer's own change told of each (its kind,
// its inode), and the open directory it was read from. Kept by additions
// and removals in the order they happen, so that a name belongs to the
// entry that came first, as on the host it did.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dosapi/drives/names.h"

namespace dos::detail {

// What the directory's reading told of an entry, without a look at it.
enum class EntryKind : uint8_t { kUnknown, kFile, kDirectory };

struct ListedName {
  std::string dos;
  std::string host;
  // kUnknown for a link, an entry another program added and whatever the
  // host did not say: only a look at it tells.
  EntryKind kind = EntryKind::kUnknown;
};

// Every entry of a directory, in ascending order of the DOS names. Never
// changed once made: a change to the directory makes the table drop its
// list, so a scan may keep the one it got.
using SortedNames = std::vector<ListedName>;

// The directory a table was read from, held open so that the names in it
// are looked at relative to it instead of by a walk of the whole host path.
// -1 when none is held (past a limit, so that a walk over a large tree
// never runs out of descriptors).
struct HeldDir {
  int fd = -1;
  HeldDir() = default;
  HeldDir(const HeldDir&) = delete;
  HeldDir& operator=(const HeldDir&) = delete;
  ~HeldDir() { Drop(); }
  void Drop();
  // Keeps `dirFd` when the limit allows, else closes it.
  void Keep(int dirFd);
};

struct DirTable {
  NameTable names;
  // Host name -> DOS name, for the entries whose DOS name is not their own
  // spelling in upper case (aliases).
  std::unordered_map<std::string, std::string> aliasOf;
  // DOS name -> the other entries spelt so in another case, which wait
  // under aliases while the name's owner stays.
  std::unordered_map<std::string, std::vector<std::string>> waiting;
  // Host name -> what the reading said of each entry that it did not call
  // a regular file. Most directories hold few of them, so the map costs
  // little.
  std::unordered_map<std::string, EntryKind> notFiles;
  // Host name -> inode, as the reading told it, kept while no other entry
  // came to the name (one come since has none): what a move of the
  // layer's own is taken back by, also once the entry has left.
  std::unordered_map<std::string, ino_t> inodes;
  // The directory's status when read: a path that now names another
  // directory has another table.
  struct stat st = {};
  HeldDir held;
  // The watch that tells of its changes; -1: none can, and the table stands
  // for the directory only until the next moment after `readAt`.
  int wd = -1;
  uint64_t readAt = 0;
  // The pairs in DOS-name order, made when a scan asks; dropped by every
  // change of `names`.
  std::shared_ptr<const SortedNames> sorted;
};

// One entry as the directory's reading gave it.
struct ReadEntry {
  std::string host;
  EntryKind kind = EntryKind::kUnknown;
  ino_t ino = 0;
};

// Reads the entries of the directory open at `fd` (which stays open).
bool ReadDirectory(int fd, std::vector<ReadEntry>& entries);

// Fills the table from a reading: every name as BuildNames gives it.
void FillTable(DirTable& t, std::vector<ReadEntry> entries);

// The DOS name of a host entry of the table ("" when it has none).
std::string DosOfHost(const DirTable& t, const std::string& host);

// An entry joined the directory (or, when the table has it already, was
// put in its place): it takes the DOS name it gets as the last to come.
void AddHost(DirTable& t, const std::string& host, EntryKind kind);

// An entry left the directory. When it owned a DOS name that a case
// variant waits for, the variant takes the name, as a new reading of the
// directory would give it.
void RemoveHost(DirTable& t, const std::string& host);

// What the reading (or the layer's own change) said an entry is.
EntryKind KindIn(const DirTable& t, const std::string& host);

// The inode the directory's reading told of an entry (also one that has
// left since, while no other came to its name); 0 when it told none.
ino_t InodeIn(const DirTable& t, const std::string& host);

// True when the DOS name is the entry `host`'s alone: it owns the name
// and no entry spelt so in another case waits for it.
bool NameIsOnlyHosts(const DirTable& t, const std::string& dos, const std::string& host);

// The entries in DOS-name order, made once per state of the table.
std::shared_ptr<const SortedNames> SortedList(DirTable& t);

}  // namespace dos::detail
