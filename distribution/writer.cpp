/*
 * Builds the output in one forward pass. WriteSelfExtracting copies the program, then AddFile
 * hands each file to libarchive's tar writer, whose blocks come back through WritePiece into
 * Compress, which writes, counts and hashes the compressed bytes. One Sink carries that state
 * through the callbacks. The steps at the end depend on their order: close the tar, end the zstd
 * frame, finish the digest, write the trailer. After a failure, what was already written stays in
 * the output.
 */
#include "distribution/writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// For the size hint, which fits the compressor's tables to the archive.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "distribution/digest.h"
#include "distribution/hostio.h"
#include "distribution/trailer.h"

namespace dist {
namespace {

// Where the tar writer's bytes go: compressed, then to the output file,
// counted and hashed.
struct Sink {
  int fd = -1;
  uint64_t bytes = 0;
  ArchiveDigest sha;
  ZSTD_CCtx* zstd = nullptr;
  std::vector<char> out;
  std::string error;  // why the compression failed
};

// Feeds the compressor; with end set, until the frame is closed. -1 with
// errno or sink->error.
int Compress(Sink* sink, const void* buf, size_t size, bool end) {
  ZSTD_inBuffer in = {buf, size, 0};
  for (;;) {
    ZSTD_outBuffer out = {sink->out.data(), sink->out.size(), 0};
    const size_t left = ZSTD_compressStream2(sink->zstd, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(left)) {
      sink->error = std::string("cannot compress the archive: ") + ZSTD_getErrorName(left);
      // No system call failed here, so errno is set for WritePiece, which passes it to libarchive.
      errno = EINVAL;
      return -1;
    }
    if (out.pos > 0) {
      if (!WriteAll(sink->fd, out.dst, out.pos)) return -1;
      // Counted and hashed only once written, so size and digest describe the same bytes.
      sink->sha.Update(out.dst, out.pos);
      sink->bytes += out.pos;
    }
    // Without end, consumed input is enough, though zstd may still hold some of it back; with end,
    // only a return of 0 means that the frame is complete and flushed.
    if (end ? left == 0 : in.pos == in.size) return 0;
  }
}

la_ssize_t WritePiece(struct archive* a, void* data, const void* buf, size_t size) {
  auto* sink = static_cast<Sink*>(data);
  if (Compress(sink, buf, size, false) != 0) {
    archive_set_error(a, errno, "%s", sink->error.empty() ? std::strerror(errno) : sink->error.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(size);
}

std::string WriteError(struct archive* a) {
  const char* msg = archive_error_string(a);
  return std::string("cannot write the archive: ") + (msg ? msg : "unknown error");
}

bool AddFile(struct archive* a, struct archive_entry* e, const SourceFile& f, std::vector<char>& buf,
             std::string* err) {
  // The checks, the size and the data all come from this one descriptor, so swapping the path
  // later cannot mix two files.
  const int in = open(f.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    *err = ErrnoText(f.path);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = f.path + ": not a readable regular file";
    close(in);
    return false;
  }
  // One entry object serves all files; clearing it drops the previous file's fields.
  archive_entry_clear(e);
  archive_entry_set_pathname(e, f.name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  // Any one execute bit is enough: 0700 becomes 0755, while 0640 becomes 0644.
  archive_entry_set_perm(e, (st.st_mode & 0111) ? 0755 : 0644);
  // The header goes out before the data, so the file must then deliver exactly this many bytes.
  archive_entry_set_size(e, st.st_size);
  archive_entry_set_mtime(e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  bool ok = archive_write_header(a, e) == ARCHIVE_OK;
  if (!ok) *err = WriteError(a);
  off_t done = 0;
  bool changed = false;
  while (ok) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = ErrnoText(f.path);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (done + n > st.st_size) {
      changed = true;  // it grew
      break;
    } else if (archive_write_data(a, buf.data(), static_cast<size_t>(n)) != n) {
      *err = WriteError(a);
      ok = false;
    } else {
      done += n;
    }
  }
  close(in);
  // With a size of 100, reading 120 bytes sets changed, and reading 80 before the end leaves done
  // at 80; both fail.
  if (ok && (changed || done != st.st_size)) {
    *err = f.path + ": changed while it was being read";
    ok = false;
  }
  return ok;
}

}  // namespace

bool CheckBareStub(int stubFd, const std::string& path, std::string* err) {
  struct stat st;
  if (fstat(stubFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = path + ": not a readable program file";
    return false;
  }
  Trailer t;
  std::string ignored;
  // Success is the refusal here: a bare program is expected to have no readable trailer, so that
  // error text is dropped.
  if (ReadTrailer(stubFd, t, &ignored)) {
    *err = path + ": already carries an archive; the bare archive program is needed";
    return false;
  }
  return true;
}

bool WriteSelfExtracting(int stubFd, const std::vector<SourceFile>& files, int out, const Compression& how,
                         std::string* err) {
  std::vector<char> buf(1 << 18);
  // Both the read offset and, after the loop, the program's length, which is where the archive
  // starts.
  uint64_t start = 0;
  for (;;) {
    ssize_t n = ReadAt(stubFd, buf.data(), buf.size(), static_cast<off_t>(start));
    if (n < 0) {
      *err = ErrnoText("cannot read the archive program");
      return false;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      *err = ErrnoText("cannot write the archive");
      return false;
    }
    start += static_cast<uint64_t>(n);
  }

  Sink sink;
  sink.fd = out;
  sink.zstd = ZSTD_createCCtx();
  sink.out.resize(ZSTD_CStreamOutSize());
  struct archive* a = archive_write_new();
  struct archive_entry* e = archive_entry_new();
  bool ok = a && e && sink.zstd;
  if (!ok) *err = "out of memory";
  // Levels 1 to 19 keep the window within what the archive program
  // accepts (reader.h); the workers share the compressing.
  if (ok && (ZSTD_isError(ZSTD_CCtx_setParameter(sink.zstd, ZSTD_c_compressionLevel, how.level)) ||
             ZSTD_isError(ZSTD_CCtx_setParameter(sink.zstd, ZSTD_c_nbWorkers, how.workers)))) {
    // A libzstd built without threads compresses on this one.
    ZSTD_CCtx_setParameter(sink.zstd, ZSTD_c_nbWorkers, 0);
  }
  if (ok && how.sizeHint > 0) {
    // The parameter is an int, so larger hints are capped at 1 GiB; a 3 GiB hint would not fit.
    ZSTD_CCtx_setParameter(sink.zstd, ZSTD_c_srcSizeHint,
                           static_cast<int>(std::min<uint64_t>(how.sizeHint, uint64_t{1} << 30)));
  }
  if (ok) {
    // pax keeps times to the nanosecond.
    archive_write_set_format_pax(a);
    // A last block of 1 byte means no padding at the end of the tar stream.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open(a, &sink, nullptr, WritePiece, nullptr) != ARCHIVE_OK) {
      *err = WriteError(a);
      ok = false;
    }
  }
  for (size_t i = 0; ok && i < files.size(); ++i) ok = AddFile(a, e, files[i], buf, err);
  // Closing sends the tar's end marker through WritePiece, so the zstd frame must still be open.
  if (ok && archive_write_close(a) != ARCHIVE_OK) {
    *err = WriteError(a);
    ok = false;
  }
  if (ok && Compress(&sink, nullptr, 0, true) != 0) {
    *err = sink.error.empty() ? ErrnoText("cannot write the archive") : sink.error;
    ok = false;
  }
  if (e) archive_entry_free(e);
  // Freeing an archive that is still open closes it and may call WritePiece again, so the
  // compressor is freed after it.
  if (a) archive_write_free(a);
  ZSTD_freeCCtx(sink.zstd);
  if (!ok) return false;

  // The trailer bypasses the sink and is neither compressed nor hashed. A 1000-byte program with
  // 500 compressed bytes gives start 1000, size 500 and a trailer at offset 1500.
  Trailer t;
  t.start = start;
  t.size = sink.bytes;
  t.sha = sink.sha.Final();
  uint8_t raw[kTrailerSize];
  EncodeTrailer(t, raw);
  if (!WriteAll(out, raw, sizeof raw)) {
    *err = ErrnoText("cannot write the archive");
    return false;
  }
  return true;
}

}  // namespace dist
