// Real host faults: a full file system and a read-only one, made with
// mounts in a private mount namespace (root only; skipped otherwise).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/drives/handles.h"
#include "dosapi/fileserv.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

// Mounts stay inside this process: a crash leaves nothing mounted.
bool PrivateMounts() {
  static int state = -1;
  if (state < 0) {
    state =
        geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  return state == 1;
}

bool MountTmpfs(const std::string& dir, const char* options) {
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
}

// Unmounts before the temporary drives go, however the test ends.
struct Unmount {
  std::string dir;
  ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
};

TEST(HostFs, FullDiskGivesShortWritesAndFailedCopies) {
  if (!PrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  TempDrives t("C;D");
  ASSERT_TRUE(MountTmpfs(t.Host('D'), "size=64k"));
  Unmount unmount{t.Host('D')};
  WriteHostFile(t.HostPath('C', "BIG.BIN"), std::string(300000, 'b'));
  // A copy that cannot fit leaves nothing, under any name.
  EXPECT_EQ(files::CopyFile(std::string("C:\\BIG.BIN") + '\0', std::string("D:\\BIG.BIN") + '\0'),
            files::kCopyIncomplete);
  EXPECT_EQ(dostest::ListHostDir(t.Host('D')), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "BIG.BIN")).size(), 300000u);
  dos::Handle h;
  ASSERT_TRUE(dos::Create("D:\\W.BIN", 0, h).ok());
  std::string block(100000, 'w');
  uint32_t done = 0;
  dos::Result r = dos::Write(h, block.data(), static_cast<uint32_t>(block.size()), done);
  EXPECT_TRUE(r.ok());
  EXPECT_LT(done, block.size());
  dos::Close(h);
}

// A file's bytes, different at every offset within a page and from page
// to page, so that a piece copied twice or left out shows.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  return data;
}

// Between two file systems the host will not copy from file to file; the
// copy goes through a pipe in pieces of its size (and through the
// program's buffer where even that is refused), whole, and still gets the
// source's exact time. So it does on one file system without a copy of
// its own (E: beside C:). Sizes about a piece and about the caller's block.
TEST(HostFs, CopiesThroughThePipeAreWholeWithExactTimes) {
  if (!PrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  TempDrives t("C;D;E");
  ASSERT_TRUE(MountTmpfs(t.Host('D'), "size=48m"));
  Unmount unmount{t.Host('D')};
  constexpr size_t kPiece = size_t{256} * 1024, kBlock = size_t{16} * 1024 * 1024;
  for (size_t size : {size_t{0}, size_t{1}, size_t{128 * 1024 + 1}, kPiece - 1, kPiece, kPiece + 1,
                      size_t{3 * 1024 * 1024 + 7}, kBlock, kBlock + kPiece + 5}) {
    SCOPED_TRACE(size);
    const std::string data = Pattern(size);
    WriteHostFile(t.HostPath('C', "SRC.BIN"), data);
    const struct timespec when[2] = {{0, UTIME_OMIT}, {1700000001, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.HostPath('C', "SRC.BIN").c_str(), when, 0), 0);
    for (const auto& [from, to] : {std::pair{"C:\\SRC.BIN", "D:\\MID.BIN"}, std::pair{"D:\\MID.BIN", "C:\\END.BIN"},
                                   std::pair{"C:\\END.BIN", "E:\\LAST.BIN"}}) {
      ASSERT_EQ(files::CopyFile(std::string(from) + '\0', std::string(to) + '\0', true), 0) << to;
    }
    for (const std::string& copy :
         {t.HostPath('D', "MID.BIN"), t.HostPath('C', "END.BIN"), t.HostPath('E', "LAST.BIN")}) {
      EXPECT_EQ(ReadHostFile(copy), data) << copy;
      struct stat st;
      ASSERT_EQ(stat(copy.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, when[1].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, when[1].tv_nsec);
    }
  }
}

// A disk that fills in the middle of a piece, the source on another file
// system or on the same: what the copy reports as moved is what the
// destination holds, and the source stands just after it (the rest of the
// piece, read but never written, is read again by whoever goes on). What
// was left in the pipe never reaches a later copy.
TEST(HostFs, CopyThroughThePipeStoppedByAFullDiskKeepsItsPlace) {
  if (!PrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  TempDrives t("C;D");
  ASSERT_TRUE(MountTmpfs(t.Host('D'), "size=4m"));
  Unmount unmount{t.Host('D')};
  struct Case {
    const char* source;
    size_t size;
  };
  for (const Case& c : {Case{"C:\\BIG.BIN", 6 * 1024 * 1024 + 100}, Case{"D:\\BIG.BIN", 3 * 1024 * 1024 + 100}}) {
    SCOPED_TRACE(c.source);
    const std::string data = Pattern(c.size);
    const std::string sourceHost = t.HostPath(c.source[0], "BIG.BIN");
    WriteHostFile(sourceHost, data);
    dos::Handle src = 0, dst = 0;
    ASSERT_TRUE(dos::Open(c.source, dos::kOpenRead, src).ok());
    ASSERT_TRUE(dos::Create("D:\\PART.BIN", 0, dst).ok());
    uint32_t moved = 0;
    bool full = false;
    EXPECT_TRUE(dos::detail::CopyInHost(src, dst, 16 * 1024 * 1024, moved, full).ok());
    EXPECT_TRUE(full);
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, data.size());
    uint32_t at = 0;
    ASSERT_TRUE(dos::Seek(src, 0, 1, at).ok());
    EXPECT_EQ(at, moved);
    ASSERT_TRUE(dos::Seek(dst, 0, 1, at).ok());
    EXPECT_EQ(at, moved);
    dos::Close(dst);
    dos::Close(src);
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "PART.BIN")), data.substr(0, moved));
    ASSERT_TRUE(dos::Delete("D:\\PART.BIN").ok());
    dostest::RemoveHostTree(sourceHost);
    const std::string small = Pattern(size_t{300} * 1024).substr(5);
    WriteHostFile(t.HostPath('C', "SMALL.BIN"), small);
    ASSERT_EQ(files::CopyFile(std::string("C:\\SMALL.BIN") + '\0', std::string("D:\\SMALL.BIN") + '\0'), 0);
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "SMALL.BIN")), small);
    ASSERT_TRUE(dos::Delete("D:\\SMALL.BIN").ok());
  }
}

TEST(HostFs, ReadOnlyFileSystemIsWriteProtect) {
  if (!PrivateMounts()) GTEST_SKIP() << "needs root and mount namespaces";
  TempDrives t("C;D");
  ASSERT_TRUE(MountTmpfs(t.Host('D'), "size=64k"));
  Unmount unmount{t.Host('D')};
  WriteHostFile(t.HostPath('D', "FILE.TXT"), "keep");
  ASSERT_EQ(mount("tmpfs", t.Host('D').c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  dos::Handle h;
  dos::Result r = dos::Create("D:\\NEW.TXT", 0, h);
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kWriteProtect);
  r = dos::Delete("D:\\FILE.TXT");
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kWriteProtect);
  ASSERT_TRUE(dos::Open("D:\\FILE.TXT", dos::kOpenReadWrite, h).ok());
  uint32_t done = 0;
  r = dos::Write(h, "x", 1, done);
  EXPECT_TRUE(r.critical());
  EXPECT_EQ(r.code, dos::kWriteProtect);
  char buf[8];
  EXPECT_TRUE(dos::Read(h, buf, sizeof buf, done).ok());
  EXPECT_EQ(std::string(buf, done), "keep");
  dos::Close(h);
  EXPECT_EQ(files::CopyFile(std::string("D:\\FILE.TXT") + '\0', std::string("C:\\COPY.TXT") + '\0'), 0);
}

}  // namespace
