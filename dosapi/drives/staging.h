// Files written to take a name once they are whole. A copy never shows a
// part under a real name: it is written unnamed (O_TMPFILE in the
// directory it goes to) or, where the host has no unnamed files, under a
// hidden temporary name that it holds a lock on, and given its name at
// the end: a new file is linked in without replacing anything, a file
// written over is renamed over the old one. So a kill at any moment leaves
// under the name the old file whole, the new one whole, or nothing. What a
// killed copy left under a temporary name goes at the next copy into that
// directory. These hold against kills and full disks; nothing is synced,
// so not against a power loss.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "dosapi/dos.h"
#include "dosapi/drives/resolve.h"

namespace dos::detail {

// The layer's temporary names begin with this. The archive program of
// distribution/ (host programs of their own, which do not link the layer)
// names its temporaries with the same prefix, kPartPrefix in
// distribution/entrycheck.h: keep the two spelt alike, so that one kind
// of leftover is known to both.
inline constexpr std::string_view kTempPrefix = ".corv-part.";

// True for a host name under the temporary prefix. Scans never show such
// an entry.
inline bool IsTempName(std::string_view host) {
  return !host.empty() && host[0] == '.' && host.starts_with(kTempPrefix);
}

// How a staged file takes its name.
enum class Commit : uint8_t {
  kNew,   // where no file was: never over one (a file found there is a clash)
  kOver,  // over the file that the lookup found, known by identity; when
          // that one has gone, as kNew; another file there is a clash
  kAny,   // over whatever file holds the name by then (the installer's
          // copies), but never a read-only one or a directory
};

// Room for a file of `size` bytes on the drive of `p`, in p's directory:
enum class Room : uint8_t {
  kAlongside,   // beside the file that p found, surely
  kInItsPlace,  // only once the file that p found is gone, but then surely
  kUnsure,      // maybe: only writing it tells
  kNone,        // surely not, even with the file p found gone
};
// Counts the drive's free= budget and the host's free space (with a margin
// for the file system's own blocks), and what the file that p found gives
// back when it goes (nothing when other links keep it).
Room RoomFor(const DosPath& p, uint64_t size);

// Why StageFile made nothing, where it matters to the caller.
enum class Unstaged : uint8_t {
  kOther,  // the result's error says it
  kClash,  // a file holds the name that `how` may not write over
  kFull,   // no room for even the file itself
};

// Opens a file to be written for the entry that `p` names (resolved, a
// well-formed name on a writable drive), to take the host name `host` in
// p's directory; when p found a symbolic link, the file goes where the link
// points, in place of the file it names. Readable and writable by its owner
// alone. With `removeOld` the file that p found is deleted first (checked
// by identity), for a drive that cannot hold both; the file then takes
// its name as a new one (kNew).
//
// Leftovers of killed copies in that directory are removed first, once
// per directory and run. The handle reads and writes as any other; Close
// discards the file. On a failure *why tells a clash (a file where `how`
// is kNew and the host leaves no way but to make the file under its real
// name, or one other than p found where the old file is to go first) and
// a full disk from other refusals.
Result StageFile(const DosPath& p, const std::string& host, Commit how, bool removeOld, Handle& handle, Unstaged& why);

// What became of a staged file.
enum class Placed : uint8_t {
  kPlaced,   // it has its name
  kClash,    // a file holds the name that `how` may not write over
  kRefused,  // the name is a read-only file or a directory by now, or the host refused
  kFailed,   // the host failed (a full disk at the last step, an I/O error)
};

// Gives the staged file its permission bits: those of `model` for user,
// group and others, without setuid, setgid and sticky, plus write for its
// owner (a DOS copy is never read-only), whatever the umask; with
// `withOwner` also model's owner and group where the process may set them.
// Then puts it in place as `how` says. The handle is closed whatever the
// outcome; unless placed, the file is gone and the name holds what it held.
Placed CommitStaged(Handle handle, Commit how, const struct stat& model, bool withOwner);

// Called by Close for a staged handle before its descriptor is closed:
// the file goes, and the space it took is given back.
void DiscardStaged(Handle handle, int fd);

// Removes what killed copies left in the host directory under the
// temporary prefix: regular files that no running copy holds the lock of,
// each checked by identity before it goes. Once per directory and run;
// `dir` is the directory's status, just taken.
void RemoveLeftovers(const std::string& dirHost, const struct stat& dir, int drive);
// A new mapping: every directory is looked through again.
void ForgetClearedDirectories();

}  // namespace dos::detail
