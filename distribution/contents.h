// The look at an archive before anything is written: every entry's header
// (and a file's data) read and judged, alone and against the others, and
// on request listed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "distribution/nameset.h"
#include "distribution/trailer.h"

namespace dist {

struct Contents {
  uint64_t entries = 0;
  uint64_t bytes = 0;    // sizes of the regular files, added up
  uint64_t refused = 0;  // entries that may not be unpacked
};

// Reads every header of the (already verified) archive into names, and
// each regular file's data, which must fill the size its header tells
// without a hole. Each refused entry gets one line on standard error: "PROGRAM: refused NAME:
// reason". With root not -1, the directory it is to be unpacked in, each
// entry's place there is judged too (NameSet::Add). With listing set,
// each entry gets a line there: size, local date and time, name (a
// directory's with "/" behind it). False, with *err, when the archive
// cannot be read or holds too many names; refusals alone leave it true and
// are counted.
bool ReadContents(int fd, const Trailer& t, const std::string& program, FILE* listing, int root, NameSet& names,
                  Contents& c, std::string* err);

}  // namespace dist
