// What killed runs of the archive program left in a directory: files under
// its temporary names (PartName), which no archive may hold.
#pragma once

#include <string>

namespace dist {

// Removes every regular file of dirfd whose name begins with kPartPrefix
// and that no running program holds a lock on (flock: the drive layer's
// copies hold one on theirs while they write, and so does the unpacker on
// a file it writes under its temporary name), but the lock file of
// unpackings (unpacklock.h).
// Anything else under such a name (a symbolic link, a directory) stays, and
// no link is followed. The installer's temporary directory needs this: the
// drive layer deletes no hidden file, so only the archive program can clear
// its own leftovers. False, with *err naming the first entry that could not
// be removed or a directory that could not be read; the others are removed
// all the same.
bool RemoveLeftovers(int dirfd, std::string* err);

// Removes the regular file `name` of dirfd unless a running program holds
// a lock on it, and only while the name still holds the file locked. True
// when it went (or was gone); false with errno otherwise (EWOULDBLOCK: it
// is held).
bool RemoveUnlessHeld(int dirfd, const char* name);

}  // namespace dist
