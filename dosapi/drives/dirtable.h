// Per-directory tables of DOS name to host name. A table is built once by
// reading the directory and is kept current by knowledge: the watch's
// events (watch.h), read in order at the first decision after a moment,
// bring it up to date with every change, the layer's own and any other
// program's; a directory no watch can tell of is read again at its first
// use after each moment instead. So lookups never scan a directory per
// call, and a long run of changes never rereads one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dosapi/drives/table.h"

namespace dos::detail {

// What a lookup needs to know of the entry it finds.
enum class Look : uint8_t {
  kStatus,  // its status as it is now (links followed)
  kKind,    // only whether it is a directory, which a current table may tell of a file
};

// Where the status that a lookup gave comes from.
enum class Seen : uint8_t {
  kTaken,  // a look at the entry just now
  kKept,   // the status kept by the entry's own current table (a directory)
  kKind,   // no look: only the type in st_mode is filled in (a regular file)
};

// Finds the host name of `dos` in the host directory: a current table
// first, else the exact spelling, then a table read anew. Fills *st (links
// followed) when found.
bool FindHost(const std::string& hostDir, const std::string& dos, std::string& host, struct stat* st,
              Look look = Look::kStatus, Seen* seen = nullptr);

// The DOS name of a host entry of the directory ("" when it has none).
std::string DosNameOf(const std::string& hostDir, const std::string& host);

// The directory as the table knew it when it made the list.
struct ListStamp {
  dev_t dev = 0;
  ino_t ino = 0;
};

// The directory's entries; null when it cannot be read. The list is sorted
// once per state of the table, not once per scan.
std::shared_ptr<const SortedNames> ListNames(const std::string& hostDir, ListStamp* stamp = nullptr);

// The status of the directory kept by its table while the table is current
// (its type and identity; the times are those of the reading); false
// otherwise.
bool KeptDirStatus(const std::string& hostDir, struct stat& st);

// Moves whenever a table goes, the watches start afresh or the layer
// changes a directory entry that may be a directory: a walk of a path
// through the tables stands while it is unchanged and the walk's last
// directory has a current table.
uint64_t TablesGeneration();

// True when the directory, current now and the one `stamp` was taken of,
// still holds `e` as that reading told of it (same host name, same kind),
// so that a scan need not look at the entry; false when only a look tells.
bool StillListed(const std::string& hostDir, const ListStamp& stamp, const ListedName& e);

// The DOS name a new host entry would get in the directory.
std::string NameIfAddedTo(const std::string& hostDir, const std::string& host);

// The inode of an entry as the directory's current table knows it from
// its reading; 0 when it knows none.
ino_t KnownInode(const std::string& hostDir, const std::string& host);

// The directory of a change of our own.
struct DirStamp {
  std::string dir;
};
DirStamp StampDir(const std::string& hostDir);
DirStamp StampDirFrom(const std::string& hostDir, const struct stat& st);

// Changes of our own: each is a moment (events.h), after which the tables
// are brought up to date from the watch at the next decision (or read anew
// where no watch tells). What the layer knows of the entry it made (its
// kind) goes into the table when the watch tells of it.
//
// Before a change to a directory entry that may be a directory (made,
// removed, renamed), which may change what a path names: the next
// NoteRemoved or NoteMoved is of a directory.
void NoteDirectoryChange();
void NoteAdded(DirStamp& before, const std::string& host);
void NoteRemoved(DirStamp& before, const std::string& dos);
// A rename: the entry `fromHost` left the directory of `from`, `host`
// joined that of `to` (which may be the same). `kind`: what the entry is
// known to be (kUnknown: only a look tells).
void NoteMoved(DirStamp& from, const std::string& fromHost, DirStamp& to, const std::string& host, EntryKind kind);
// The layer exchanged (RENAME_EXCHANGE) the entry `host` of to's directory
// with another: both names stay, whatever they hold now.
void NoteExchanged(DirStamp& to, const std::string& host);

// A host call found a name taken that the tables held free: they learn of
// the change at the next decision (a moment).
void NoteNameFoundTaken();

// The check after a host call that cannot replace (O_EXCL, RENAME_NOREPLACE,
// a link) has put the entry `host` into `dirHost` to stand for the DOS name
// `dos`. No host call refuses a case variant, so this check is what keeps
// one DOS name from standing for two host entries: true when another entry
// spelt as `dos` in another case came before the entry, or came while the
// call ran (up to this check), told by the watch's events in their order or,
// without a watch, by a new reading of the directory. The caller then takes
// its entry back (by identity, never by name alone) and reports a clash.
// Counts as the layer's own change to the directory (a moment); call it
// right after the host call.
bool AnotherSpellingAppeared(const std::string& dirHost, const std::string& dos, const std::string& host);

// The open directory that the table of `hostDir` holds, when the table is
// of the directory `dirSt` (just found by a lookup) is; -1 otherwise. Owned
// by the table: valid until the next call into this file.
int HeldDirFd(const std::string& hostDir, const struct stat& dirSt);

// Drops every table and stops every watch (a new mapping).
void ForgetTables();

// Called at exit once a table has been built: the tables go and their
// watches end (watch.h), so that the process ends without waiting on the
// host; what the layer reads after it, in a later exit handler, is read
// afresh.
void DropTablesAtExit();

}  // namespace dos::detail
