#include "distribution/reader.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>

#include "distribution/hostio.h"

namespace dist {
namespace {

la_ssize_t ReadPiece(struct archive* a, void* data, const void** buf) {
  auto* src = static_cast<ArchiveReader::Source*>(data);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(src->buf.size(), src->end - src->pos));
  if (want == 0) return 0;
  ssize_t n = ReadAt(src->fd, src->buf.data(), want, static_cast<off_t>(src->pos));
  if (n < 0) {
    archive_set_error(a, errno, "cannot read the archive");
    return -1;
  }
  src->pos += static_cast<uint64_t>(n);
  *buf = src->buf.data();
  return n;
}

la_int64_t SkipPiece(struct archive*, void* data, la_int64_t request) {
  auto* src = static_cast<ArchiveReader::Source*>(data);
  if (request <= 0) return 0;
  const uint64_t step = std::min<uint64_t>(static_cast<uint64_t>(request), src->end - src->pos);
  src->pos += step;
  return static_cast<la_int64_t>(step);
}

}  // namespace

ArchiveReader::~ArchiveReader() {
  if (a_) archive_read_free(a_);
}

bool ArchiveReader::Open(int fd, const Trailer& t, std::string* err) {
  src_.fd = fd;
  src_.pos = t.start;
  src_.end = t.start + t.size;
  src_.buf.resize(1 << 20);
  a_ = archive_read_new();
  if (!a_) {
    *err = "out of memory";
    return false;
  }
  archive_read_support_format_tar(a_);
  archive_read_support_filter_none(a_);
  archive_read_set_callback_data(a_, &src_);
  archive_read_set_read_callback(a_, ReadPiece);
  archive_read_set_skip_callback(a_, SkipPiece);
  if (archive_read_open1(a_) != ARCHIVE_OK) {
    *err = ArchiveError(a_);
    return false;
  }
  return true;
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
