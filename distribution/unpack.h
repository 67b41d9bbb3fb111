// Unpacking an archive below a directory, by names relative to it.
#pragma once

#include <string>

#include "distribution/nameset.h"
#include "distribution/trailer.h"

namespace dist {

// Writes the entries of the verified archive below the directory dirfd.
// Each file is written unnamed (O_TMPFILE), given its date and time, and
// linked into place, so that a kill leaves nothing of it; on a file system
// without unnamed files it is written under its temporary name (PartName)
// and renamed into place, and a kill may leave that. Directories are made
// as needed and get their dates at the end. Every name is opened relative to its directory
// without following a symbolic link, so nothing is written outside dirfd,
// not even through a link that is already there. An entry that RefusalOf
// refuses stops it. names holds the archive's names (ReadContents): in each
// directory below dirfd that a file is written to, the leftovers of killed
// runs (leftovers.h) are removed first, under that directory's lock
// (unpacklock.h), which other unpackings wait for; the caller holds
// dirfd's lock and clears dirfd.
// A leftover that cannot be removed does no harm: the first such failure
// is told in *note and the unpacking goes on. False, with *err naming the
// entry, at the first failure; the files put in place before it stay.
// unnamedFiles false writes every file under its temporary name, as a file
// system without unnamed files has it done (the tests take both ways).
bool UnpackArchive(int fd, const Trailer& t, int dirfd, NameSet& names, std::string* note, std::string* err,
                   bool unnamedFiles = true);

}  // namespace dist
