// The archive program's unpacking, all or nothing: every entry judged
// before the first is written.
#pragma once

#include <string>

#include "distribution/trailer.h"

namespace dist {

// Unpacks the verified archive of fd into the directory dirfd: waits for
// another unpacking there to end (a lock on dirfd), reads every entry and
// judges it alone, against the others and against what dirfd holds
// (ReadContents; each refusal is a line on standard error under program's
// name), and only when none is refused clears the leftovers of killed runs
// and writes the entries (UnpackArchive). False, with *err, when anything
// is refused (nothing is written then) or fails.
bool UnpackInto(int fd, const Trailer& t, int dirfd, const std::string& program, std::string* err,
                bool unnamedFiles = true);

}  // namespace dist
