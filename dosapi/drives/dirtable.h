// Per-directory tables of DOS name to host name. A table is built once by
// reading the directory and stays valid while the directory's modification
// time is unchanged; the layer's own changes update the table and its
// recorded time, so a long run of changes never rereads a directory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dos::detail {

// What a lookup needs to know of the entry it finds.
enum class Look : uint8_t {
  kStatus,  // its status as it is now (links followed)
  kKind,    // only whether it is a directory, which a current table may tell of a file
};

// Where the status that a lookup gave comes from.
enum class Seen : uint8_t {
  kTaken,  // a look at the entry just now
  kKept,   // the status kept by the entry's own table, which a look a moment ago proved current
  kKind,   // no look: only the type in st_mode is filled in (a regular file)
};

// Finds the host name of `dos` in the host directory: a current table
// first, else the exact spelling, then a table read anew. Fills *st (links
// followed) when found. `dirSt`, when given, is the directory's status
// just taken by the caller (not one kept), so that the table is checked
// without another look at the directory.
//
// A table proven current stands for its directory for a moment without
// another look: a change by another program made that soon after the
// proof cannot be told from one made just after the lookup, unless a key
// was taken, a program ran or the layer changed something in between.
bool FindHost(const std::string& hostDir, const std::string& dos, std::string& host, struct stat* st,
              const struct stat* dirSt = nullptr, Look look = Look::kStatus, Seen* seen = nullptr);

// The DOS name of a host entry of the directory ("" when it has none).
std::string DosNameOf(const std::string& hostDir, const std::string& host);

// What the directory's reading told of an entry, without a look at it.
enum class EntryKind : uint8_t { kUnknown, kFile, kDirectory };

struct ListedName {
  std::string dos;
  std::string host;
  // kUnknown for a link, an entry added by the layer itself and whatever
  // the host did not say: only a look at it tells.
  EntryKind kind = EntryKind::kUnknown;
};

// Every entry of a directory, in ascending order of the DOS names. Never
// changed once made: a change to the directory makes the table drop its
// list, so a scan may keep the one it got.
using SortedNames = std::vector<ListedName>;

// The directory as the table knew it when it made the list.
struct ListStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  // The reading came within the clock step of the directory's last change,
  // so the time alone may not show a change made after it.
  bool racy = true;
};

// The directory's entries; null when it cannot be read. The list is sorted
// once per state of the table, not once per scan.
std::shared_ptr<const SortedNames> ListNames(const std::string& hostDir, ListStamp* stamp = nullptr);

// The status kept by the directory's table while it stands for the
// directory without a look (see FindHost); false otherwise.
bool KeptDirStatus(const std::string& hostDir, struct stat& st);

// True when the directory, current now and the one `stamp` was taken of,
// still holds `e` as that reading told of it (same host name, same kind),
// so that a scan need not look at the entry; false when only a look tells.
bool StillListed(const std::string& hostDir, const ListStamp& stamp, const ListedName& e);

// The DOS name a new host entry would get in the directory.
std::string NameIfAddedTo(const std::string& hostDir, const std::string& host);

// The directory's time before a change of our own.
struct DirStamp {
  std::string dir;
  bool ok = false;
  struct timespec mtime = {};
  dev_t dev = 0;
  ino_t ino = 0;
};
DirStamp StampDir(const std::string& hostDir);  // from a current table without a look
// The same from a status of the directory that the caller has just taken.
DirStamp StampDirFrom(const std::string& hostDir, const struct stat& st);

// After a change of our own: brings the table up to date when it was
// current at the stamp, else leaves it to be rebuilt.
// The stamp moves on with the table, so several changes may follow one
// stamp.
// Before a change to a directory entry (made, removed, renamed), which may
// change what a path names.
void NoteDirectoryChange();
void NoteAdded(DirStamp& before, const std::string& host);
void NoteRemoved(DirStamp& before, const std::string& dos);
// A rename: `dos` left the directory of `from`, `host` joined that of `to`
// (which may be the same); one look at each directory. `kind`: what the
// entry is known to be (kUnknown: only a look tells).
void NoteMoved(DirStamp& from, const std::string& dos, DirStamp& to, const std::string& host, EntryKind kind);

// The open directory that the table of `hostDir` holds, when the table is
// current for the status `dirSt` just taken of that path (same directory,
// same time); -1 otherwise. Owned by the table: valid until the next call
// into this file.
int HeldDirFd(const std::string& hostDir, const struct stat& dirSt);

// Drops every table (a new mapping).
void ForgetTables();

}  // namespace dos::detail
