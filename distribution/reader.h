// A libarchive reader over the archive part of a program file: a tar
// stream, compressed with zstd or plain (archives of earlier builds), read
// one buffer at a time from the file. The zstd stream is decoded here, not
// by libarchive, so that the window it may ask for stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "distribution/trailer.h"

struct archive;
struct archive_entry;
struct ZSTD_DCtx_s;

namespace dist {

// The largest window a compressed archive may ask for: 8 MiB, what zstd's
// levels 1 to 19 use; a larger one is refused before it is allocated.
inline constexpr int kMostWindowLog = 23;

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

  // After the tar stream's end: reads what the archive holds behind it,
  // which a compressed archive must hold as whole frames. False with *err.
  bool Finish(std::string* err);

  // Bytes the reader hands over: read from the file (and decoded), or
  // skipped past.
  struct Source {
    int fd = -1;
    uint64_t pos = 0;
    uint64_t end = 0;
    std::vector<char> buf;
    ZSTD_DCtx_s* zstd = nullptr;  // set for a compressed archive
    std::vector<char> plain;      // what the decoder gives
    size_t bufUsed = 0;           // buf[bufDone, bufUsed) is still to decode
    size_t bufDone = 0;
    bool inFrame = false;  // a frame began and has not ended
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

// True when the archive's first bytes are a zstd frame's.
bool IsZstd(const void* head, size_t size);

}  // namespace dist
