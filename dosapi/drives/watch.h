// How the layer knows that what it holds of a directory is still so: by
// knowledge, never by how little time has passed. One inotify instance
// for the process holds a watch on every directory the layer keeps a table
// for, and on every directory above it (for their own moves); its events
// tell of every change, in the order the host made them.
//
// The queue is read when a decision is due after a moment (events.h): a
// change of the layer's own, a key taken, a program run. Only across a
// moment can a change by another program be known to have come before a
// decision; until one comes, what the last reading told is all that could
// be known. A directory whose changes no watch can tell (no inotify, the
// watch limit reached, a link on its path, a file system that another
// client changes unseen: NFS, CIFS, FUSE and the like) is read again
// instead, at its first use after each moment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::detail {

struct WatchEvent {
  enum class Kind : uint8_t {
    kJoined,    // `name` came into the directory (made, or renamed into it)
    kLeft,      // `name` left it (removed, or renamed away)
    kLost,      // the directory itself moved, went, or is watched no more
    kOverflow,  // the queue overflowed: events were lost
  };
  Kind kind = Kind::kJoined;
  int wd = -1;
  bool isDir = false;  // kJoined, kLeft: the entry is a directory
  bool moved = false;  // kJoined, kLeft: by a rename, not a create or a removal
  std::string name;
};

// Starts watching `hostDir` and the directories above it, before the
// directory is read; the watch descriptor (shared by every path to one
// directory), or -1 when no watch can tell of its changes. A directory
// moved or gone since the path was walked shows as kLost at the next
// reading.
int WatchDirectory(const std::string& hostDir);

// True when a moment has come since the queue was last read.
bool ReadingDue();

// Reads every event queued now, in order, and counts the reading as done
// at the present moment; nothing when no directory is watched.
void ReadEvents(std::vector<WatchEvent>& events);

// Turns a buffer of whole inotify events into the events the tables take:
// content changes of entries, kLost for the directory's own move, removal,
// unmount or end of watch, kOverflow for a lost queue.
void ParseEvents(const char* data, size_t size, std::vector<WatchEvent>& events);

// Whether a watch tells of every change on a file system of this type
// (statfs f_type): only on local file systems, whose changes all pass
// through this host's kernel.
bool WatchTrustedOn(long fsType);

// The watch descriptor of a directory watched now (as one a table is kept
// for, or one above it), or -1.
int WatchOf(const std::string& hostDir);

// True when the event tells of the removal or move of a directory that is
// watched now: what the paths below it name is no longer known. (The
// host's own word of a removal, kLost, waits until nobody holds the
// directory open.)
bool WatchedDirectoryLeft(const WatchEvent& ev);

// The layer has removed (count 2: the removal, then the end of the watch)
// or moved (count 1) the directory `hostDir`: so many kLost events of its
// watch, still to be read, come of its own change and are expected. The watches of it and
// of the directories below it are forgotten by path, which names them no
// more.
void ExpectLost(const std::string& hostDir, int count);
// Takes one expected kLost of `wd`: false when none was expected.
bool TakeExpectedLost(int wd);

// At the process's end (tables dropped first): removes every watch and
// starts none after it; directories the layer reads later are read again
// at their first use after each moment, as unwatched ones are.
void EndWatchesAtExit();

// Stops every watch and empties the queue (a new mapping, a lost queue or
// a directory above a table moved): tables are read anew.
void ForgetWatches();

}  // namespace dos::detail
