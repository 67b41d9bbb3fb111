#include "dosapi/drives/noreplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::ListHostDir;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;
using Files = std::map<std::string, std::string>;  // host name -> content

// What the host refuses, as NFS and older FUSE (no RENAME_NOREPLACE) and
// vfat or exFAT (no links either) do.
struct Host {
  const char* what;
  bool noReplaceRefused;
  bool linksRefused;
};
constexpr Host kHosts[] = {
    {"every call", false, false}, {"no RENAME_NOREPLACE", true, false}, {"no RENAME_NOREPLACE, no links", true, true}};

// Another program that makes a file of the name the layer is about to
// use, in its spelling or in another case, just before the layer's host
// call.
enum class Race { kNone, kExact, kOtherCase };
Race race = Race::kNone;
int raced = 0;

void MakeTheirs(const std::string& dirHost, const std::string& name) {
  if (race == Race::kNone) return;
  std::string theirs = name;
  if (race == Race::kOtherCase) {
    for (char& c : theirs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::ofstream(dirHost + "/" + theirs) << "theirs";
  ++raced;
}

Files FilesIn(const std::string& hostDir) {
  Files files;
  for (const std::string& name : ListHostDir(hostDir)) {
    const std::string path = std::string(hostDir).append("/").append(name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[name] = ReadHostFile(path);
  }
  return files;
}

class NoReplace : public ::testing::Test {
 protected:
  void SetUp() override { dos::testing::SetEntryRace(&MakeTheirs); }
  void TearDown() override {
    dos::testing::SetEntryRace(nullptr);
    dos::testing::RefuseNoReplace(false, false);
    race = Race::kNone;
  }
};

// A rename, a create and a create-new for a name seen free, on every kind
// of host: where a file came to the name meanwhile (in the layer's own
// spelling, or in another case, which no host call refuses), the call
// reports kFileExists, that file stays as it was, and nothing of the
// layer's is left in its directory; the renamed file is back at its
// source.
TEST_F(NoReplace, ANameThatCameMeanwhileIsNeverTaken) {
  enum class Op { kRename, kCreate, kCreateNew };
  for (const Host& host : kHosts) {
    for (const Op op : {Op::kRename, Op::kCreate, Op::kCreateNew}) {
      for (const Race r : {Race::kNone, Race::kExact, Race::kOtherCase}) {
        const char* opName = op == Op::kRename ? "rename" : op == Op::kCreate ? "create" : "create new";
        const char* raceName = r == Race::kNone ? "no race" : r == Race::kExact ? "same spelling" : "other case";
        SCOPED_TRACE(std::string(host.what) + ", " + opName + ", " + raceName);
        TempDrives t("C");
        dostest::MakeHostDir(t.HostPath('C', "src"));
        dostest::MakeHostDir(t.HostPath('C', "dst"));
        WriteHostFile(t.HostPath('C', "src/MINE.TXT"), "mine");
        ASSERT_FALSE(HostExists(t.HostPath('C', "dst/MINE.TXT")));
        dos::Handle h;
        ASSERT_FALSE(dos::Open("C:\\DST\\MINE.TXT", 0, h).ok());  // seen free
        dos::testing::RefuseNoReplace(host.noReplaceRefused, host.linksRefused);
        race = r;
        raced = 0;
        dos::Result result;
        if (op == Op::kRename) {
          result = dos::Rename("C:\\SRC\\MINE.TXT", "C:\\DST\\MINE.TXT");
        } else {
          result =
              op == Op::kCreate ? dos::Create("C:\\DST\\MINE.TXT", 0, h) : dos::CreateNew("C:\\DST\\MINE.TXT", 0, h);
          if (result.ok()) dos::Close(h);
        }
        race = Race::kNone;
        dos::testing::RefuseNoReplace(false, false);
        EXPECT_EQ(raced, r == Race::kNone ? 0 : 1);
        const Files source = {{"MINE.TXT", "mine"}};
        if (r == Race::kNone) {
          ASSERT_TRUE(result.ok());
          EXPECT_EQ(FilesIn(t.HostPath('C', "dst")), (Files{{"MINE.TXT", op == Op::kRename ? "mine" : ""}}));
          EXPECT_EQ(FilesIn(t.HostPath('C', "src")), op == Op::kRename ? Files{} : source);
          continue;
        }
        EXPECT_TRUE(result.error()) << static_cast<int>(result.status) << " " << result.code;
        EXPECT_EQ(result.code, dos::kFileExists);
        EXPECT_EQ(FilesIn(t.HostPath('C', "dst")), (Files{{r == Race::kExact ? "MINE.TXT" : "mine.txt", "theirs"}}));
        EXPECT_EQ(FilesIn(t.HostPath('C', "src")), source);
        // The layer knows the name taken now, and whose it is.
        ASSERT_TRUE(dos::Open("C:\\DST\\MINE.TXT", 0, h).ok());
        char buf[8] = {};
        uint32_t done = 0;
        dos::Read(h, buf, sizeof buf, done);
        dos::Close(h);
        EXPECT_EQ(std::string(buf, done), "theirs");
      }
    }
  }
}

// The fallbacks move what a rename moves: the data, the times, the
// permission bits; a link keeps the very file.
TEST_F(NoReplace, TheFallbacksMoveTheFileWhole) {
  for (const Host& host : kHosts) {
    SCOPED_TRACE(host.what);
    TempDrives t("C");
    dostest::MakeHostDir(t.HostPath('C', "dst"));
    WriteHostFile(t.HostPath('C', "lower.txt"), std::string(200000, 'x'));
    ASSERT_EQ(chmod(t.HostPath('C', "lower.txt").c_str(), 0640), 0);
    dostest::SetHostMtime(t.HostPath('C', "lower.txt"), 1500000001);
    struct stat before;
    ASSERT_EQ(stat(t.HostPath('C', "lower.txt").c_str(), &before), 0);
    dos::testing::RefuseNoReplace(host.noReplaceRefused, host.linksRefused);
    ASSERT_TRUE(dos::Rename("C:\\LOWER.TXT", "C:\\DST\\LOWER.TXT").ok());
    ASSERT_TRUE(dos::Rename("C:\\DST", "C:\\MOVED").ok());  // a directory too
    dos::testing::RefuseNoReplace(false, false);
    EXPECT_FALSE(HostExists(t.HostPath('C', "lower.txt")));
    EXPECT_FALSE(HostExists(t.HostPath('C', "dst")));
    const std::string moved = t.HostPath('C', "MOVED/lower.txt");
    EXPECT_EQ(ReadHostFile(moved), std::string(200000, 'x'));
    struct stat after;
    ASSERT_EQ(stat(moved.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_mtim.tv_sec, 1500000001);
    EXPECT_EQ(after.st_ino == before.st_ino, !host.linksRefused);
    dos::Handle h;
    EXPECT_TRUE(dos::Open("C:\\MOVED\\LOWER.TXT", 0, h).ok());
    dos::Close(h);
    EXPECT_FALSE(dos::Open("C:\\LOWER.TXT", 0, h).ok());
  }
}

// Taking an entry back goes by the file's identity, never by its name
// alone: where the name holds another file by now, that file stays.
TEST_F(NoReplace, TakingBackGoesByIdentity) {
  TempDrives t("C");
  using dos::detail::At;
  using dos::detail::Placement;
  const std::string dir = t.Host('C');
  // A created file, whose name another program has put its own file at.
  const int fd = open((dir + "/made.txt").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  WriteHostFile(dir + "/theirs.tmp", "theirs");
  ASSERT_EQ(std::rename((dir + "/theirs.tmp").c_str(), (dir + "/made.txt").c_str()), 0);
  EXPECT_FALSE(dos::detail::TakeBackCreated({AT_FDCWD, dir + "/made.txt"}, fd));
  EXPECT_EQ(ReadHostFile(dir + "/made.txt"), "theirs");
  close(fd);
  // Still ours: it goes.
  const int ours = open((dir + "/ours.txt").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(ours, 0);
  EXPECT_TRUE(dos::detail::TakeBackCreated({AT_FDCWD, dir + "/ours.txt"}, ours));
  EXPECT_FALSE(HostExists(dir + "/ours.txt"));
  close(ours);
  // A move: back to its old name only while the new one names the file.
  WriteHostFile(dir + "/a.txt", "a");
  struct stat st;
  ASSERT_EQ(lstat((dir + "/a.txt").c_str(), &st), 0);
  Placement placed;
  ASSERT_TRUE(dos::detail::PutInPlace({AT_FDCWD, dir + "/a.txt"}, {AT_FDCWD, dir + "/b.txt"}, st.st_dev, st.st_ino,
                                      false, placed));
  WriteHostFile(dir + "/c.tmp", "theirs");
  ASSERT_EQ(std::rename((dir + "/c.tmp").c_str(), (dir + "/b.txt").c_str()), 0);
  EXPECT_FALSE(dos::detail::TakeBackPlacement({AT_FDCWD, dir + "/a.txt"}, {AT_FDCWD, dir + "/b.txt"}, placed));
  EXPECT_EQ(FilesIn(dir), (Files{{"b.txt", "theirs"}, {"made.txt", "theirs"}}));
  // An identity not known takes nothing back.
  placed.ino = 0;
  EXPECT_FALSE(dos::detail::TakeBackPlacement({AT_FDCWD, dir + "/a.txt"}, {AT_FDCWD, dir + "/b.txt"}, placed));
  EXPECT_EQ(ReadHostFile(dir + "/b.txt"), "theirs");
}

// The deliberate overwrite fails as a delete of the file written over
// would, and otherwise puts the file in its place, under its spelling.
TEST_F(NoReplace, RenameOverWritesOverOnlyWhatADeleteWouldRemove) {
  TempDrives t("C");
  const std::string dir = t.Host('C');
  dostest::MakeHostDir(dir + "/dst");
  WriteHostFile(dir + "/NEW.TXT", "new");
  WriteHostFile(dir + "/dst/new.txt", "old");
  WriteHostFile(dir + "/RO.TXT", "new");
  WriteHostFile(dir + "/dst/RO.TXT", "read-only");
  ASSERT_EQ(chmod((dir + "/dst/RO.TXT").c_str(), 0444), 0);
  WriteHostFile(dir + "/HIDDEN~1", "new");
  WriteHostFile(dir + "/dst/.hidden", "hidden");
  EXPECT_EQ(dos::RenameOver("C:\\RO.TXT", "C:\\DST\\RO.TXT").code, dos::kAccessDenied);
  EXPECT_EQ(dos::RenameOver("C:\\HIDDEN~1", "C:\\DST\\HIDDEN~1").code, dos::kFileNotFound);
  ASSERT_TRUE(dos::RenameOver("C:\\NEW.TXT", "C:\\DST\\NEW.TXT").ok());
  // No file of the name any more: a rename for a free name.
  WriteHostFile(dir + "/FREE.TXT", "free");
  ASSERT_TRUE(dos::RenameOver("C:\\FREE.TXT", "C:\\DST\\FREE.TXT").ok());
  EXPECT_EQ(FilesIn(dir + "/dst"),
            (Files{{".hidden", "hidden"}, {"FREE.TXT", "free"}, {"RO.TXT", "read-only"}, {"new.txt", "new"}}));
  EXPECT_EQ(FilesIn(dir), (Files{{"HIDDEN~1", "new"}, {"RO.TXT", "new"}}));
}

// A create-new never opens a file that has the name; a plain create
// empties one the layer knows, as DOS's does.
TEST_F(NoReplace, CreateNewLeavesAnExistingFileAlone) {
  TempDrives t("C");
  WriteHostFile(t.HostPath('C', "there.txt"), "theirs");
  dos::Handle h;
  EXPECT_EQ(dos::CreateNew("C:\\THERE.TXT", 0, h).code, dos::kFileExists);
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "there.txt")), "theirs");
  ASSERT_TRUE(dos::Create("C:\\THERE.TXT", 0, h).ok());
  dos::Close(h);
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "there.txt")), "");
}

}  // namespace
