// Writing a self-extracting archive: the archive program's bytes, a tar
// archive of files compressed with zstd, and the trailer with the
// archive's place and checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "distribution/source.h"

namespace dist {

struct Compression {
  int level = 19;         // zstd's level, 1 to 19
  int workers = 1;        // threads that compress while the archive is read in
  uint64_t sizeHint = 0;  // about what the tar stream will take; 0 unknown
};

// Writes to out (an open, empty file) the bare archive program read from
// stubFd, then the files as a tar stream compressed with zstd, each under
// its name with its date and time, its mode 0644 (0755 when the source may
// be executed), then the trailer, whose checksum covers the compressed
// bytes.
// False, with *err naming the file, when a file cannot be read or has
// changed while it was being read, or when out cannot be written.
bool WriteSelfExtracting(int stubFd, const std::vector<SourceFile>& files, int out, const Compression& how,
                         std::string* err);

// False, with *err, when the program at path is not a bare archive program:
// unreadable, or already carrying an archive.
bool CheckBareStub(int stubFd, const std::string& path, std::string* err);

}  // namespace dist
