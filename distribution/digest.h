// The checksum of an archive: the SHA-256 of the SHA-256 digests of its
// pieces of 4 MiB, in order (the last piece may be shorter; an empty
// archive has none). Unlike one SHA-256 over the whole, its pieces can be
// verified on several processors at once.
#pragma once

#include <cstdint>
#include <string>

#include "distribution/sha256.h"

namespace dist {

inline constexpr uint64_t kPieceSize = 4 << 20;

// The checksum of bytes that come in any pieces, as a writer has them.
class ArchiveDigest {
 public:
  void Update(const void* data, size_t size);
  Digest Final();

 private:
  Sha256 piece_;
  Sha256 outer_;
  uint64_t inPiece_ = 0;
};

// The checksum of size bytes at offset start of an open file, read a
// buffer at a time on up to eight threads, window pieces at a time (tests
// take a small window). False, with *err, when the file cannot be read or
// ends early.
bool DigestOfFile(int fd, uint64_t start, uint64_t size, Digest& out, std::string* err, uint64_t window = 256);

}  // namespace dist
