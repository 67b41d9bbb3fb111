// Fixtures of the distribution tools' tests: a sandbox directory, archives
// of any entries (also the ones the archive program must refuse), runs of
// the real programs, and a snapshot of a directory tree to compare.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "distribution/trailer.h"

namespace disttest {

namespace fs = std::filesystem;

inline const std::string kBin = std::string(CORV_BUILD_DIR) + "/bin";

// CORV_TEST_OLD_TOOLS names a directory with another build's corv-sfx and
// corv-mkdist, which the tests then run instead: how a test is shown to
// fail on the code before a change.
inline std::string ToolPath(const std::string& name) {
  const char* other = std::getenv("CORV_TEST_OLD_TOOLS");
  return (other && *other ? std::string(other) : kBin) + "/" + name;
}
inline const std::string kSfx = ToolPath("corv-sfx");
inline const std::string kSampleDir = std::string(CORV_SOURCE_DIR) + "/distribution/sample";

// A fresh directory, removed with everything in it at the end.
struct Sandbox {
  fs::path root;
  Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corv-dist-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    root = templ;
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  fs::path Dir(const std::string& rel) const {
    fs::create_directories(root / rel);
    return root / rel;
  }
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline void SetMtime(const fs::path& p, time_t sec, long nsec) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
  utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Bytes of their own for each file, so a swap or a cut shows.
inline std::string Content(int seed, size_t size) {
  std::string data(size, '\0');
  uint32_t x = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (char& ch : data) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
  }
  return data;
}

enum class Kind { kFile, kDir, kSymlink, kHardlink, kCharDevice, kFifo, kSparse };

// One entry of a test archive. target is a link's target.
struct Entry {
  std::string path;
  Kind kind = Kind::kFile;
  std::string data;
  time_t mtime = 1234567890;
  long nsec = 0;
  unsigned perm = 0644;
  std::string target;
};

inline Entry File(std::string path, std::string data, time_t mtime = 1234567890, long nsec = 0, unsigned perm = 0644) {
  Entry e;
  e.path = std::move(path);
  e.data = std::move(data);
  e.mtime = mtime;
  e.nsec = nsec;
  e.perm = perm;
  return e;
}

inline Entry Dir(std::string path, time_t mtime = 1234567890, long nsec = 0, unsigned perm = 0755) {
  Entry e = File(std::move(path), "", mtime, nsec, perm);
  e.kind = Kind::kDir;
  return e;
}

// A link, a device, a FIFO, or a sparse file of one TiB holding data bytes
// at its start.
inline Entry Special(Kind kind, std::string path, std::string target = "") {
  Entry e = File(std::move(path), "");
  e.kind = kind;
  e.target = std::move(target);
  return e;
}

// A tar archive (pax) of the entries.
inline std::string TarOf(const std::vector<Entry>& entries) {
  std::string tar;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &tar, nullptr,
      [](struct archive*, void* out, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const Entry& e : entries) {
    struct archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_mtime(ae, e.mtime, e.nsec);
    archive_entry_set_perm(ae, e.perm);
    switch (e.kind) {
      case Kind::kFile:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, static_cast<la_int64_t>(e.data.size()));
        break;
      case Kind::kSparse:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_size(ae, la_int64_t{1} << 40);
        archive_entry_sparse_add_entry(ae, 0, static_cast<la_int64_t>(e.data.size()));
        archive_entry_sparse_add_entry(ae, (la_int64_t{1} << 40) - 1, 0);
        break;
      case Kind::kDir:
        archive_entry_set_filetype(ae, AE_IFDIR);
        break;
      case Kind::kSymlink:
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_set_symlink(ae, e.target.c_str());
        break;
      case Kind::kHardlink:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_hardlink(ae, e.target.c_str());
        break;
      case Kind::kCharDevice:
        archive_entry_set_filetype(ae, AE_IFCHR);
        archive_entry_set_rdev(ae, makedev(1, 3));
        break;
      case Kind::kFifo:
        archive_entry_set_filetype(ae, AE_IFIFO);
        break;
    }
    // A warning says only that a name is not in the locale's character set.
    EXPECT_GE(archive_write_header(a, ae), ARCHIVE_WARN) << archive_error_string(a);
    if ((e.kind == Kind::kFile || e.kind == Kind::kSparse) && !e.data.empty()) {
      archive_write_data(a, e.data.data(), e.data.size());
    }
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
  return tar;
}

// The bytes compressed as one zstd frame with the given window (2 to the
// power windowLog bytes, 0 for the level's own), its size not told, as
// from a pipe: its header then holds the window's size at byte 5.
inline std::string Zstd(const std::string& data, int level = 3, int windowLog = 0) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  if (windowLog) ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
  std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_inBuffer in = {data.data(), data.size(), 0};
  ZSTD_outBuffer o = {out.data(), out.size(), 0};
  const size_t left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
  EXPECT_EQ(left, 0u) << ZSTD_getErrorName(left);
  ZSTD_freeCCtx(c);
  out.resize(o.pos);
  return out;
}

// A sparse file of one TiB whose only data is at its start.
inline Entry Sparse(std::string path, std::string data) {
  Entry e = File(std::move(path), std::move(data));
  e.kind = Kind::kSparse;
  return e;
}

// Writes the bare archive program, then the payload (a tar archive, plain
// or compressed), then the trailer that names it, to path; made executable.
inline void WriteSfx(const fs::path& path, const std::string& payload, const std::string& program = ReadFile(kSfx)) {
  WriteFile(path, dist::ArchiveFile(program, payload));
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

enum class Format { kPlain, kZstd };

inline std::string FormatName(Format f) { return f == Format::kPlain ? "plain" : "zstd"; }

// The formats a test takes its archives in: both, or only the plain one
// with CORV_TEST_FORMATS=plain (an earlier build's archive program reads
// no other).
inline std::vector<Format> Formats() {
  const char* only = std::getenv("CORV_TEST_FORMATS");
  if (only && std::string(only) == "plain") return {Format::kPlain};
  return {Format::kZstd, Format::kPlain};
}

// The format of a test that takes one: what corv-mkdist makes, unless
// CORV_TEST_FORMATS restricts the tests to plain archives.
inline Format Newest() { return Formats().front(); }

// An archive program with the entries, as a plain tar archive (the format
// of earlier builds) or compressed.
inline void MakeSfx(const fs::path& path, const std::vector<Entry>& entries, Format format = Format::kPlain) {
  const std::string tar = TarOf(entries);
  WriteSfx(path, format == Format::kPlain ? tar : Zstd(tar));
}

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a program in dir with extra environment settings, standard input
// empty, and collects its output.
// A program that has not ended after timeout seconds (0: no limit) is
// ended by SIGALRM.
inline RunResult RunProgram(const std::vector<std::string>& argv, const fs::path& dir,
                            const std::vector<std::pair<std::string, std::string>>& env = {}, unsigned timeout = 0) {
  RunResult r;
  char outName[] = "/tmp/corv-dist-out-XXXXXX";
  char errName[] = "/tmp/corv-dist-err-XXXXXX";
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    umask(022);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (timeout) alarm(timeout);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(out);
  close(err);
  r.out = ReadFile(outName);
  r.err = ReadFile(errName);
  unlink(outName);
  unlink(errName);
  return r;
}

// What a tree holds: for each path below the root, its kind, mode, size,
// bytes (files) and modification time to the nanosecond.
struct Node {
  char kind = '?';  // 'f' file, 'd' directory, 'l' link, '?' other
  unsigned perm = 0;
  std::string data;
  int64_t mtimeNs = 0;
  bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>;

inline Tree Snapshot(const fs::path& root) {
  Tree tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    lstat(it->path().c_str(), &st);
    Node n;
    n.kind = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : '?';
    n.perm = st.st_mode & 07777;
    if (n.kind == 'f') n.data = ReadFile(it->path());
    n.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Lexically: fs::relative would name a symbolic link by what it points to.
    tree[it->path().lexically_relative(root).string()] = n;
  }
  return tree;
}

// The names of a tree, one a line, for readable failure messages.
inline std::string Names(const Tree& tree) {
  std::string s;
  for (const auto& [name, node] : tree) s += std::string(1, node.kind) + " " + name + "\n";
  return s.empty() ? "(nothing)\n" : s;
}

// True when the text holds no control character but line ends: no C0, no
// DEL, no byte of C1's range (U+0080 to U+009F in UTF-8 is C2 80 to C2 9F;
// the texts of these tests hold no other character above U+007F).
inline bool Printable(const std::string& text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\n') || c == 0x7f || (c >= 0x80 && c <= 0x9f)) return false;
  }
  return true;
}

// The peak memory in KB that /usr/bin/time -f %M -o FILE wrote: its last
// line (a program that failed gets a line about that first).
inline long PeakKb(const fs::path& file) {
  std::string text = ReadFile(file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return std::stol(text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1));
}

inline int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace disttest
