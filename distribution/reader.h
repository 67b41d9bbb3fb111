// A libarchive reader over the archive part of a program file: tar only,
// no compression, reading one buffer at a time from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "distribution/trailer.h"

struct archive;
struct archive_entry;

namespace dist {

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Starts reading the archive that the trailer names. False with *err.
  bool Open(int fd, const Trailer& t, std::string* err);
  struct archive* get() const {
    return a_;
  }

  // Bytes the reader hands over: read from the file, or skipped past.
  struct Source {
    int fd = -1;
    uint64_t pos = 0;
    uint64_t end = 0;
    std::vector<char> buf;
  };

 private:
  struct archive* a_ = nullptr;
  Source src_;
};

enum class Next { kEntry, kEnd, kBroken };

// Reads the next entry's header into *e; kBroken, with *err, when the
// archive cannot be read.
Next NextEntry(struct archive* a, struct archive_entry** e, std::string* err);

// The reader's last error as a sentence.
std::string ArchiveError(struct archive* a);

}  // namespace dist
