// Unpacking an archive below a directory, by names relative to it.
#pragma once

#include <string>

#include "dist/trailer.h"

namespace dist {

// Writes the entries of the verified archive below the directory dirfd.
// Each file is written under its temporary name (PartName), given its date
// and time, and renamed into place; directories are made as needed and get
// their dates at the end. Every name is opened relative to its directory
// without following a symbolic link, so nothing is written outside dirfd,
// not even through a link that is already there. An entry that RefusalOf
// refuses stops it. False, with *err naming the entry, at the first failure;
// the files renamed into place before it stay.
bool UnpackArchive(int fd, const Trailer& t, int dirfd, std::string* err);

}  // namespace dist
