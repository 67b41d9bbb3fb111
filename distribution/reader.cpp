#include "distribution/reader.h"

#include <archive.h>
// For the frame header's window, told before a frame is decoded.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "distribution/hostio.h"

namespace dist {
namespace {

// Reads the next piece of the archive's stored bytes into src->buf; the
// count, 0 at the end, -1 with errno.
ssize_t ReadStored(ArchiveReader::Source* src) {
  const size_t want = static_cast<size_t>(std::min<uint64_t>(src->buf.size(), src->end - src->pos));
  if (want == 0) return 0;
  const ssize_t n = ReadAt(src->fd, src->buf.data(), want, static_cast<off_t>(src->pos));
  if (n > 0) src->pos += static_cast<uint64_t>(n);
  if (n == 0) errno = EIO;  // the file ended before the trailer said
  return n == 0 ? -1 : n;
}

la_ssize_t ReadPlain(struct archive* a, void* data, const void** buf) {
  auto* src = static_cast<ArchiveReader::Source*>(data);
  const ssize_t n = src->pos == src->end ? 0 : ReadStored(src);
  if (n < 0) {
    archive_set_error(a, errno, "cannot read the archive");
    return -1;
  }
  *buf = src->buf.data();
  return n;
}

std::string WindowRefusal(unsigned long long window) {
  return "the archive asks for " + std::to_string(window >> 20) + " MiB of memory to unpack (its zstd window); " +
         "this program allows at most " + std::to_string((1 << kMostWindowLog) >> 20) + " MiB";
}

la_ssize_t ReadZstd(struct archive* a, void* data, const void** buf) {
  auto* src = static_cast<ArchiveReader::Source*>(data);
  ZSTD_outBuffer out = {src->plain.data(), src->plain.size(), 0};
  while (out.pos == 0) {
    if (src->bufDone == src->bufUsed) {
      if (src->pos == src->end) {
        if (!src->inFrame) return 0;
        archive_set_error(a, EINVAL, "its compressed data ends in the middle of a frame");
        return -1;
      }
      const ssize_t n = ReadStored(src);
      if (n < 0) {
        archive_set_error(a, errno, "cannot read the archive");
        return -1;
      }
      src->bufUsed = static_cast<size_t>(n);
      src->bufDone = 0;
    }
    ZSTD_inBuffer in = {src->buf.data(), src->bufUsed, src->bufDone};
    const size_t r = ZSTD_decompressStream(src->zstd, &out, &in);
    if (ZSTD_isError(r)) {
      if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) {
        ZSTD_frameHeader h;
        const bool told = ZSTD_getFrameHeader(&h, src->buf.data() + src->bufDone, src->bufUsed - src->bufDone) == 0;
        archive_set_error(a, EINVAL, "%s",
                          told ? WindowRefusal(h.windowSize).c_str()
                               : "a frame of the archive asks for more memory to unpack than this program allows");
      } else {
        archive_set_error(a, EINVAL, "its compressed data is damaged (%s)", ZSTD_getErrorName(r));
      }
      return -1;
    }
    src->bufDone = in.pos;
    src->inFrame = r != 0;
  }
  *buf = src->plain.data();
  return static_cast<la_ssize_t>(out.pos);
}

la_int64_t SkipPiece(struct archive*, void* data, la_int64_t request) {
  auto* src = static_cast<ArchiveReader::Source*>(data);
  if (request <= 0 || src->zstd) return 0;  // compressed bytes are decoded, not skipped
  const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(request), src->end - src->pos);
  src->pos += step;
  return static_cast<la_int64_t>(step);
}

}  // namespace

bool IsZstd(const void* head, size_t size) {
  static const unsigned char kMagic[4] = {0x28, 0xb5, 0x2f, 0xfd};
  return size >= 4 && std::memcmp(head, kMagic, 4) == 0;
}

ArchiveReader::~ArchiveReader() {
  if (a_) archive_read_free(a_);
  ZSTD_freeDCtx(src_.zstd);
}

bool ArchiveReader::Open(int fd, const Trailer& t, std::string* err) {
  src_.fd = fd;
  src_.pos = t.start;
  src_.end = t.start + t.size;
  unsigned char head[ZSTD_FRAMEHEADERSIZE_MAX] = {};
  const ssize_t got =
      ReadAt(fd, head, static_cast<size_t>(std::min<uint64_t>(sizeof head, t.size)), static_cast<off_t>(t.start));
  if (got < 0) {
    *err = ErrnoText("cannot read the archive");
    return false;
  }
  if (IsZstd(head, static_cast<size_t>(got))) {
    // The first frame's window is told before anything is decoded.
    ZSTD_frameHeader h;
    if (ZSTD_getFrameHeader(&h, head, static_cast<size_t>(got)) == 0 && h.windowSize > (1ull << kMostWindowLog)) {
      *err = "the archive is refused: " + WindowRefusal(h.windowSize);
      return false;
    }
    src_.zstd = ZSTD_createDCtx();
    if (!src_.zstd || ZSTD_isError(ZSTD_DCtx_setParameter(src_.zstd, ZSTD_d_windowLogMax, kMostWindowLog))) {
      *err = "out of memory";
      return false;
    }
    src_.buf.resize(ZSTD_DStreamInSize());
    src_.plain.resize(size_t{1} << 18);
  } else {
    src_.buf.resize(size_t{1} << 20);
  }
  a_ = archive_read_new();
  if (!a_) {
    *err = "out of memory";
    return false;
  }
  archive_read_support_format_tar(a_);
  archive_read_support_filter_none(a_);
  archive_read_set_callback_data(a_, &src_);
  archive_read_set_read_callback(a_, src_.zstd ? ReadZstd : ReadPlain);
  archive_read_set_skip_callback(a_, SkipPiece);
  if (archive_read_open1(a_) != ARCHIVE_OK) {
    *err = ArchiveError(a_);
    return false;
  }
  return true;
}

bool ArchiveReader::Finish(std::string* err) {
  if (!src_.zstd) return true;
  for (;;) {
    const void* buf = nullptr;
    const la_ssize_t n = ReadZstd(a_, &src_, &buf);
    if (n == 0) return true;
    if (n < 0) {
      *err = ArchiveError(a_);
      return false;
    }
  }
}

Next NextEntry(struct archive* a, struct archive_entry** e, std::string* err) {
  const int r = archive_read_next_header(a, e);
  if (r == ARCHIVE_EOF) return Next::kEnd;
  if (r < ARCHIVE_WARN) {
    *err = ArchiveError(a);
    return Next::kBroken;
  }
  return Next::kEntry;
}

std::string ArchiveError(struct archive* a) {
  const char* msg = archive_error_string(a);
  return std::string("the archive cannot be read: ") + (msg ? msg : "unknown error");
}

}  // namespace dist
