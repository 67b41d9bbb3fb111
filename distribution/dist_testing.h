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

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "distribution/digest.h"
#include "distribution/trailer.h"

namespace disttest {

namespace fs = std::filesystem;

inline const std::string kBin = std::string(CORV_BUILD_DIR) + "/bin";
inline const std::string kSfx = kBin + "/corv-sfx";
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

enum class Kind { kFile, kDir, kSymlink, kHardlink, kCharDevice, kFifo };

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

// A link, a device or a FIFO.
inline Entry Special(Kind kind, std::string path, std::string target = "") {
  Entry e = File(std::move(path), "");
  e.kind = kind;
  e.target = std::move(target);
  return e;
}

// Writes the bare archive program, then a tar archive of the entries, then
// the trailer that names it, to path; made executable.
inline void MakeSfx(const fs::path& path, const std::vector<Entry>& entries) {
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
    EXPECT_EQ(archive_write_header(a, ae), ARCHIVE_OK) << archive_error_string(a);
    if (e.kind == Kind::kFile && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);

  std::string file = ReadFile(kSfx);
  dist::Trailer t;
  t.start = file.size();
  t.size = tar.size();
  dist::ArchiveDigest sha;
  sha.Update(tar.data(), tar.size());
  t.sha = sha.Final();
  uint8_t raw[dist::kTrailerSize];
  dist::EncodeTrailer(t, raw);
  file += tar;
  file.append(reinterpret_cast<const char*>(raw), sizeof raw);
  WriteFile(path, file);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a program in dir with extra environment settings, standard input
// empty, and collects its output.
inline RunResult RunProgram(const std::vector<std::string>& argv, const fs::path& dir,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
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

inline int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace disttest
