// The self-extracting archive's file: the archive program, the archive (a
// tar stream) and a trailer of 64 bytes at the very end that says where the
// archive lies and what its checksum is.
//
//   offset  size  field
//        0     8  magic "CORVSFX1"
//        8     8  archive start in the file (little-endian)
//       16     8  archive size in bytes (little-endian)
//       24    32  the archive's checksum (digest.h)
//       56     8  magic "CORVEND1"
//
// The archive ends where the trailer begins: start + size + 64 is the size
// of the file, so a cut or lengthened file never passes for whole.
#pragma once

#include <cstdint>
#include <string>

#include "distribution/sha256.h"

namespace dist {

inline constexpr size_t kTrailerSize = 64;

struct Trailer {
  uint64_t start = 0;
  uint64_t size = 0;
  Digest sha{};
};

void EncodeTrailer(const Trailer& t, uint8_t out[kTrailerSize]);

// A whole archive file in memory: the program, the archive and the trailer
// that names it (for archives made whole at once; the writer streams its
// own). The trailer goes to *t as well, where given.
std::string ArchiveFile(const std::string& program, const std::string& archive, Trailer* t = nullptr);

// Reads the trailer at the end of the open file. False, with *err a
// sentence, when the file carries no archive or its trailer does not fit
// the file's size.
bool ReadTrailer(int fd, Trailer& t, std::string* err);

// Reads the whole archive and compares its checksum with the trailer's.
// Memory stays small whatever the size.
bool VerifyArchive(int fd, const Trailer& t, std::string* err);

}  // namespace dist
