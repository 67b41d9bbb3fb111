// Writing a self-extracting archive: the archive program's bytes, a tar
// archive of files, and the trailer with the archive's place and SHA-256.
#pragma once

#include <string>
#include <vector>

#include "distribution/source.h"

namespace dist {

// Writes to out (an open, empty file) the bare archive program read from
// stubFd, then the files, each under its name with its date and time, its
// mode 0644 (0755 when the source may be executed), then the trailer.
// False, with *err naming the file, when a file cannot be read or has
// changed while it was being read, or when out cannot be written.
bool WriteSelfExtracting(int stubFd, const std::vector<SourceFile>& files, int out, std::string* err);

// False, with *err, when the program at path is not a bare archive program:
// unreadable, or already carrying an archive.
bool CheckBareStub(int stubFd, const std::string& path, std::string* err);

}  // namespace dist
