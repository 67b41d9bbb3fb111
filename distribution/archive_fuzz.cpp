// Fuzz target of the archive program's reading. The input is the archive
// part of an archive file (a tar stream, compressed with zstd or plain),
// put into a file in memory behind a few bytes of program and ahead of a
// trailer with its right checksum, so that every input gets past the
// checksum to the reader. Each is looked at as --list and --check do, and
// unpacked into a fresh empty directory as the archive program does; then:
//  - the listing has one printable line per entry;
//  - an archive that the look finds whole, with no entry refused, unpacks,
//    and any other leaves the directory empty;
//  - after an unpacking the directory holds the archive's entries and
//    nothing else: each file with its bytes, mode and date, no temporary
//    file, no lock file, no set-id bit;
//  - no descriptor stays open.
// The raw input is read as a whole archive file as well, for the trailer.
// A compressed input is mostly mutated as the tar stream it holds and
// compressed again, in one frame or two, so that the tar reader behind the
// decoder gets inputs other than damaged frames.
//
// The archive program names each refused entry on standard error; run it
// with -close_fd_mask=2 (make fuzz does), or the log fills with them. A
// failed property is told on the standard error the process began with.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
// For the bound of what a compressed archive decodes to.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "distribution/contents.h"
#include "distribution/entrycheck.h"
#include "distribution/hostio.h"
#include "distribution/nameset.h"
#include "distribution/reader.h"
#include "distribution/trailer.h"
#include "distribution/unpackhere.h"

namespace {

// An archive whose files add up to more than this is looked at but not
// unpacked: a few bytes of zstd stand for gigabytes of zeros, which would
// fill the disk, not find a fault.
constexpr uint64_t kMostUnpackedBytes = 16u << 20;
constexpr mode_t kUmask = 022;
const char kProgram[] = "archive_fuzz";

int reportFd = -1;   // the standard error the process began with
std::string tmpDir;  // where each unpacking gets a fresh directory

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  const std::string text = std::string("archive fuzz: ") + what + (detail.empty() ? "" : ": " + detail) + "\n";
  if (write(reportFd, text.data(), text.size()) < 0) {
    // Nowhere left to tell it; the abort below still keeps the input.
  }
  std::abort();
}

// The lowest descriptor free: the same before and after an input unless
// one was left open.
int LowestFreeFd() {
  const int fd = dup(0);
  if (fd < 0) Fail("cannot dup", std::strerror(errno));
  close(fd);
  return fd;
}

int FileInMemory(const std::string& bytes) {
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0 || !dist::WriteAll(fd, bytes.data(), bytes.size())) Fail("cannot write the archive file");
  return fd;
}

// The archive file of the input: a stand-in program, the archive, the trailer.
std::string ArchiveFileOf(const std::string& archive, dist::Trailer& t) {
  return dist::ArchiveFile("#!/bin/false\n", archive, &t);
}

// True when the text holds no control character but line ends: no C0, no
// DEL, no C1 (U+0080 to U+009F in UTF-8, or a byte 80 to 9F outside a
// UTF-8 sequence, which an 8-bit terminal takes for one).
bool Printable(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f || (c >= 0x80 && c <= 0x9f)) return false;
    size_t len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 1;
    uint32_t cp = len == 4 ? c & 7u : len == 3 ? c & 15u : c & 31u;
    size_t k = 1;
    while (k < len && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80) {
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
      ++k;
    }
    if (len == 2 && k == 2 && cp <= 0x9f) return false;
    // A sequence cut short is lone bytes, each judged by itself.
    i += k == len ? len : 1;
  }
  return true;
}

// --list and --check: every header read and judged, listed in memory.
bool Look(int fd, const dist::Trailer& t, dist::Contents& c) {
  char* text = nullptr;
  size_t size = 0;
  FILE* listing = open_memstream(&text, &size);
  if (!listing) Fail("cannot open a listing");
  dist::NameSet names;
  std::string err;
  const bool ok = dist::ReadContents(fd, t, kProgram, listing, -1, names, c, &err);
  std::fclose(listing);
  const std::string lines(text, size);
  std::free(text);
  if (!ok && err.empty()) Fail("a failed look names no reason");
  if (!Printable(lines)) Fail("the listing is not printable", lines);
  if (ok) {
    uint64_t count = 0;
    for (char ch : lines) count += ch == '\n';
    if (count != c.entries) Fail("the listing has not one line per entry", lines);
    if (lines.size() > 0 && lines.back() != '\n') Fail("the listing's last line has no end", lines);
  }
  return ok;
}

struct Expected {
  bool dir = false;
  std::string data;
  mode_t perm = 0;
  bool moded = false;  // perm is the mode it must have
  bool timed = false;
  struct timespec mtime = {};
};

// What the unpacked directory must hold, read from the archive with
// libarchive's own data reading; implied directories stand untimed.
std::map<std::string, Expected> ExpectedTree(int fd, const dist::Trailer& t) {
  std::map<std::string, Expected> tree;
  dist::ArchiveReader reader;
  std::string err;
  if (!reader.Open(fd, t, &err)) Fail("a whole archive does not open again", err);
  std::vector<std::string> parts;
  for (;;) {
    struct archive_entry* e = nullptr;
    const dist::Next next = dist::NextEntry(reader.get(), &e, &err);
    if (next == dist::Next::kEnd) break;
    if (next == dist::Next::kBroken) Fail("a whole archive does not read again", err);
    if (!dist::RefusalOf(e, parts).empty()) Fail("an entry is refused on the second reading");
    for (size_t i = 1; i < parts.size(); ++i) tree[dist::JoinedPath(parts, i)].dir = true;
    if (parts.empty()) continue;
    const auto [at, fresh] = tree.try_emplace(dist::JoinedPath(parts, parts.size()));
    Expected& x = at->second;
    x.dir = archive_entry_filetype(e) == AE_IFDIR;
    // A directory made for an earlier entry below it keeps the mode it was
    // made with.
    x.moded = !x.dir || fresh;
    x.perm = archive_entry_perm(e) & 0777;
    x.timed = archive_entry_mtime_is_set(e);
    x.mtime = {archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
    if (x.dir) continue;
    x.data.clear();
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(reader.get(), buf, sizeof buf)) > 0) x.data.append(buf, static_cast<size_t>(n));
    if (n < 0) Fail("a whole archive's data does not read again", dist::ArchiveError(reader.get()));
    const la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    if (x.data.size() != static_cast<uint64_t>(size)) Fail("a whole archive's file is not as long as its size");
  }
  return tree;
}

std::string ReadAll(int dirfd, const char* name) {
  const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail("an unpacked file does not open", name);
  std::string data;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  close(fd);
  return data;
}

// A stream of dirfd's entries from the first (a dup would share the
// position where the last reading ended).
DIR* Entries(int dirfd) {
  const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d && fd >= 0) close(fd);
  return d;
}

// A date the file systems keep as it is (others are clamped to their range).
bool KeptDate(const struct timespec& t) { return t.tv_sec >= 0 && t.tv_sec < (int64_t{1} << 32); }

// Walks the directory below dirfd (prefix its path), checking each entry
// against the expected tree and taking it out of it.
void Compare(int dirfd, const std::string& prefix, std::map<std::string, Expected>& expected) {
  DIR* d = Entries(dirfd);
  if (!d) Fail("cannot read an unpacked directory", prefix);
  while (struct dirent* ent = readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    const std::string path = prefix + ent->d_name;
    auto it = expected.find(path);
    if (it == expected.end()) Fail("the unpacked directory holds what the archive does not", path);
    const Expected x = it->second;
    expected.erase(it);
    struct stat st;
    if (fstatat(dirfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("cannot examine", path);
    if ((st.st_mode & 07000) != 0) Fail("an unpacked entry has a set-id or sticky bit", path);
    const struct timespec& m = st.st_mtim;
    if (x.timed && KeptDate(x.mtime) && (m.tv_sec != x.mtime.tv_sec || m.tv_nsec != x.mtime.tv_nsec)) {
      Fail("an unpacked entry has another date", path);
    }
    if (x.dir) {
      if (!S_ISDIR(st.st_mode)) Fail("a directory was unpacked as something else", path);
      // Its owner may always enter it and write in it.
      if (x.moded && (st.st_mode & 0777) != ((x.perm | 0700) & ~kUmask)) {
        Fail("an unpacked directory has another mode", path);
      }
      const int sub = openat(dirfd, ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) Fail("an unpacked directory does not open", path);
      Compare(sub, path + "/", expected);
      close(sub);
      continue;
    }
    if (!S_ISREG(st.st_mode)) Fail("a file was unpacked as something else", path);
    if ((st.st_mode & 0777) != (x.perm & ~kUmask)) Fail("an unpacked file has another mode", path);
    if (ReadAll(dirfd, ent->d_name) != x.data) Fail("an unpacked file has other bytes", path);
  }
  closedir(d);
}

bool Empty(int dirfd) {
  DIR* d = Entries(dirfd);
  if (!d) Fail("cannot read the unpacking's directory");
  bool empty = true;
  while (struct dirent* ent = readdir(d)) {
    empty = empty && (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0);
  }
  closedir(d);
  return empty;
}

// Removes what dirfd holds, never following a link.
void Clear(int dirfd) {
  DIR* d = Entries(dirfd);
  if (!d) Fail("cannot read a directory to remove");
  std::vector<std::string> names;
  while (struct dirent* ent = readdir(d)) {
    if (std::strcmp(ent->d_name, ".") != 0 && std::strcmp(ent->d_name, "..") != 0) names.emplace_back(ent->d_name);
  }
  closedir(d);
  for (const std::string& name : names) {
    if (unlinkat(dirfd, name.c_str(), 0) == 0) continue;
    const int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) Fail("cannot remove", name);
    fchmod(sub, 0700);
    Clear(sub);
    close(sub);
    if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) Fail("cannot remove", name);
  }
}

void Unpack(int fd, const dist::Trailer& t, bool whole, bool unnamedFiles) {
  // Made and removed for each input, so that only an input that stops the
  // process leaves one (to look at).
  std::string dir = tmpDir + "/archive-fuzz-XXXXXX";
  if (!mkdtemp(dir.data())) Fail("cannot make the directory to unpack in", std::strerror(errno));
  const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) Fail("cannot open the directory to unpack in");
  std::string err;
  const bool ok = dist::UnpackInto(fd, t, dirfd, kProgram, &err, unnamedFiles);
  if (ok != whole) Fail(whole ? "a whole archive does not unpack" : "a refused archive unpacks", err);
  if (!ok && !Empty(dirfd)) Fail("a refused archive wrote something", err);
  if (ok) {
    std::map<std::string, Expected> expected = ExpectedTree(fd, t);
    Compare(dirfd, "", expected);
    if (!expected.empty()) Fail("an entry was not unpacked", expected.begin()->first);
  }
  Clear(dirfd);
  close(dirfd);
  if (rmdir(dir.c_str()) != 0) Fail("cannot remove the directory unpacked in", std::strerror(errno));
}

void CheckArchive(const std::string& archive) {
  dist::Trailer t;
  const int fd = FileInMemory(ArchiveFileOf(archive, t));
  dist::Trailer read;
  std::string err;
  if (!dist::ReadTrailer(fd, read, &err) || read.start != t.start || read.size != t.size || read.sha != t.sha) {
    Fail("the trailer of the archive file does not read back", err);
  }
  if (!dist::VerifyArchive(fd, t, &err)) Fail("the archive file does not verify", err);
  dist::Contents c;
  const bool looked = Look(fd, t, c);
  // The files' bytes come from the archive: no more than it holds, or than
  // its frames decode to. A size that only a header tells would be holes.
  const uint64_t most = dist::IsZstd(archive.data(), archive.size())
                            ? ZSTD_decompressBound(archive.data(), archive.size())
                            : archive.size();
  if (looked && most != ZSTD_CONTENTSIZE_ERROR && c.bytes > most) {
    Fail("the files hold more bytes than the archive", std::to_string(c.bytes));
  }
  if (looked && c.bytes > kMostUnpackedBytes) {
    close(fd);
    return;
  }
  // Both ways of writing a file, chosen by the input.
  Unpack(fd, t, looked && c.refused == 0, t.sha[0] & 1);
  close(fd);
}

// The input as a whole archive file: its trailer must fit it exactly.
void CheckFile(const std::string& file) {
  const int fd = FileInMemory(file);
  dist::Trailer t;
  std::string err;
  if (dist::ReadTrailer(fd, t, &err)) {
    if (t.start + t.size + dist::kTrailerSize != file.size()) Fail("a trailer that does not fit the file is taken");
    dist::VerifyArchive(fd, t, &err);
  } else if (err.empty()) {
    Fail("a refused trailer names no reason");
  }
  close(fd);
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  // The largest tar stream mutated so; a larger one is mutated compressed.
  constexpr size_t kMostPlain = 1 << 18;
  if (!dist::IsZstd(data, size) || seed % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::string plain(kMostPlain, '\0');
  ZSTD_DCtx* d = ZSTD_createDCtx();
  ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, dist::kMostWindowLog);
  ZSTD_inBuffer in = {data, size, 0};
  ZSTD_outBuffer out = {plain.data(), plain.size(), 0};
  size_t r = 1;
  while (in.pos < in.size && out.pos < out.size && !ZSTD_isError(r)) r = ZSTD_decompressStream(d, &out, &in);
  ZSTD_freeDCtx(d);
  if (ZSTD_isError(r) || out.pos == 0 || out.pos == out.size) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t plainSize = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(plain.data()), out.pos, plain.size());
  // One frame, or two split where the seed says.
  const size_t split = seed % 3 == 0 ? plainSize * (seed % 97) / 97 : plainSize;
  std::string z(ZSTD_compressBound(split) + ZSTD_compressBound(plainSize - split), '\0');
  const int level = 1 + static_cast<int>(seed % 5);
  size_t n = ZSTD_compress(z.data(), z.size(), plain.data(), split, level);
  if (!ZSTD_isError(n) && split < plainSize) {
    const size_t second = ZSTD_compress(z.data() + n, z.size() - n, plain.data() + split, plainSize - split, level);
    n = ZSTD_isError(second) ? second : n + second;
  }
  if (ZSTD_isError(n) || n > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::copy_n(z.data(), n, data);
  return n;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before libFuzzer may close standard error (-close_fd_mask=2).
  reportFd = dup(2);
  umask(kUmask);
  const char* tmp = std::getenv("TMPDIR");
  tmpDir = tmp && *tmp ? tmp : "/tmp";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int freeFd = LowestFreeFd();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckArchive(bytes);
  CheckFile(bytes);
  if (LowestFreeFd() != freeFd) Fail("a descriptor was left open");
  return 0;
}
