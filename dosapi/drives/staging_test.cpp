#include "dosapi/drives/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/console/signals.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/fileserv.h"
#include "dosapi/testing/temp_drives.h"

namespace dos::detail {
namespace {

using dostest::HostExists;
using dostest::ListHostDir;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;
using Names = std::vector<std::string>;

std::string Z(const std::string& path) { return path + '\0'; }

mode_t ModeOf(const std::string& host) {
  struct stat st = {};
  lstat(host.c_str(), &st);
  return st.st_mode & 07777;
}

// The entries of a host directory under the temporary prefix.
Names Temporaries(const std::string& dir) {
  Names found;
  for (const std::string& name : ListHostDir(dir)) {
    if (IsTempName(name)) found.push_back(name);
  }
  return found;
}

// A DOS scan that shows every kind of entry.
constexpr uint8_t kEveryKind = kAttrHidden | kAttrSystem | kAttrDirectory;

// The ways of putting a copy in place that a host may lack, each test
// case run as if the file systems lacked them.
struct Ways {
  const char* what;
  unsigned refused;
};
const Ways kWays[] = {
    {"every way", 0},
    {"no unnamed files", testing::kNoUnnamedFiles},
    {"no unnamed files, no no-replace rename", testing::kNoUnnamedFiles | testing::kNoRenameNoReplace},
    {"none but a create", testing::kNoUnnamedFiles | testing::kNoRenameNoReplace | testing::kNoLinks},
};

class Staging : public ::testing::Test {
 protected:
  void TearDown() override { testing::RefuseHostWays(0); }
  TempDrives t_{"C;D"};
};

// The copy's bits are the source's for user, group and others, less
// setuid, setgid and sticky, plus write for its owner, whatever the umask;
// the mover's copies and the installer's alike.
TEST_F(Staging, PermissionBitsOfTheSourceWhateverTheUmask) {
  struct Case {
    mode_t source, copy;
  };
  const Case cases[] = {{0755, 0755},  {0600, 0600},  {0640, 0640}, {04755, 0755}, {0444, 0644},
                        {02750, 0750}, {01777, 0777}, {0000, 0200}, {0664, 0664}};
  const mode_t saved = umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source));
    WriteHostFile(t_.HostPath('C', "SRC.BIN"), "data");
    ASSERT_EQ(chmod(t_.HostPath('C', "SRC.BIN").c_str(), c.source), 0);
    ASSERT_EQ(files::CopyFile(Z("C:\\SRC.BIN"), Z("D:\\MOVED.BIN"), true), 0);
    EXPECT_EQ(ModeOf(t_.HostPath('D', "MOVED.BIN")), c.copy);
    dos::Handle in = 0, out = 0;
    ASSERT_TRUE(dos::Open("C:\\SRC.BIN", dos::kOpenRead, in).ok());
    ASSERT_TRUE(dos::CreateReplacement("D:\\TEXT.BIN", out).ok());
    ASSERT_TRUE(dos::CommitReplacement(out, in).ok());
    dos::Close(in);
    EXPECT_EQ(ModeOf(t_.HostPath('D', "TEXT.BIN")), c.copy);
  }
  umask(saved);
}

// Owner and group go with the mover's copies, as with mv; the installer's
// copies keep the process's own. Setting another owner needs root.
TEST_F(Staging, OwnerAndGroupGoWithTheMoversCopies) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  WriteHostFile(t_.HostPath('C', "SRC.BIN"), "data");
  ASSERT_EQ(chown(t_.HostPath('C', "SRC.BIN").c_str(), 4321, 5432), 0);
  ASSERT_EQ(files::CopyFile(Z("C:\\SRC.BIN"), Z("D:\\MOVED.BIN")), 0);
  dos::Handle in = 0, out = 0;
  ASSERT_TRUE(dos::Open("C:\\SRC.BIN", dos::kOpenRead, in).ok());
  ASSERT_TRUE(dos::CreateReplacement("D:\\TEXT.BIN", out).ok());
  ASSERT_TRUE(dos::CommitReplacement(out, in).ok());
  dos::Close(in);
  struct stat moved, text;
  ASSERT_EQ(stat(t_.HostPath('D', "MOVED.BIN").c_str(), &moved), 0);
  ASSERT_EQ(stat(t_.HostPath('D', "TEXT.BIN").c_str(), &text), 0);
  EXPECT_EQ(moved.st_uid, 4321u);
  EXPECT_EQ(moved.st_gid, 5432u);
  EXPECT_EQ(text.st_uid, geteuid());
}

// While a replacement is written the old file stays whole under its name,
// and what else the directory holds is hidden from DOS; closed without
// its commit the new file goes, committed it takes the name. On every
// way a file system offers.
TEST_F(Staging, TheOldFileStaysWholeUntilTheNewOneIsPut) {
  for (const Ways& w : kWays) {
    SCOPED_TRACE(w.what);
    testing::RefuseHostWays(w.refused);
    for (bool commit : {false, true}) {
      WriteHostFile(t_.HostPath('D', "OLD.TXT"), "old text");
      WriteHostFile(t_.HostPath('C', "SRC.TXT"), "source");
      dos::Handle in = 0, out = 0;
      ASSERT_TRUE(dos::Open("C:\\SRC.TXT", dos::kOpenRead, in).ok());
      ASSERT_TRUE(dos::CreateReplacement("D:\\OLD.TXT", out).ok());
      uint32_t done = 0;
      ASSERT_TRUE(dos::Write(out, "new text, longer", 16, done).ok());
      EXPECT_EQ(ReadHostFile(t_.HostPath('D', "OLD.TXT")), "old text");
      EXPECT_EQ(dostest::ScanNames("D:\\*.*", kEveryKind), Names{"OLD.TXT"});
      EXPECT_EQ(Temporaries(t_.Host('D')).size(), w.refused & testing::kNoUnnamedFiles ? 1u : 0u);
      if (commit) {
        EXPECT_TRUE(dos::CommitReplacement(out, in).ok());
      } else {
        dos::Close(out);
      }
      dos::Close(in);
      EXPECT_EQ(ReadHostFile(t_.HostPath('D', "OLD.TXT")), commit ? "new text, longer" : "old text");
      EXPECT_EQ(ListHostDir(t_.Host('D')), Names{"OLD.TXT"});
    }
  }
}

// A name that another program takes while the copy is written is a clash
// for the copy, never a file written over: a new file where the lookup saw
// none, another file in place of the one the copy was to replace.
TEST_F(Staging, ANameTakenMeanwhileIsAClash) {
  struct stat model = {};
  model.st_mode = S_IFREG | 0644;
  for (const Ways& w : kWays) {
    SCOPED_TRACE(w.what);
    testing::RefuseHostWays(w.refused);
    for (Commit how : {Commit::kNew, Commit::kOver}) {
      SCOPED_TRACE(how == Commit::kNew ? "new" : "over");
      dostest::RemoveHostTree(t_.Host('D'));
      dostest::MakeHostDir(t_.Host('D'));
      if (how == Commit::kOver) WriteHostFile(t_.HostPath('D', "NAME.TXT"), "the old file");
      DosPath p;
      ASSERT_TRUE(Resolve("D:\\NAME.TXT", p).ok());
      const bool direct = how == Commit::kNew && w.refused & testing::kNoLinks;
      // Where the host leaves no way but to make it under its name, the
      // other program's file is there first.
      if (direct) WriteHostFile(t_.HostPath('D', "NAME.TXT"), "theirs");
      dos::Handle h = 0;
      Unstaged why = Unstaged::kOther;
      const Result staged = StageFile(p, "NAME.TXT", how, false, h, why);
      if (direct) {
        EXPECT_FALSE(staged.ok());
        EXPECT_EQ(why, Unstaged::kClash);
      } else {
        ASSERT_TRUE(staged.ok());
        uint32_t done = 0;
        ASSERT_TRUE(dos::Write(h, "ours", 4, done).ok());
        // The other program: a new file, or a file renamed over the old one.
        WriteHostFile(t_.HostPath('D', "theirs.tmp"), "theirs");
        ASSERT_EQ(rename(t_.HostPath('D', "theirs.tmp").c_str(), t_.HostPath('D', "NAME.TXT").c_str()), 0);
        testing::NoteOutsideChange();
        EXPECT_EQ(CommitStaged(h, how, model, false), Placed::kClash);
      }
      EXPECT_EQ(ReadHostFile(t_.HostPath('D', "NAME.TXT")), "theirs");
      EXPECT_EQ(ListHostDir(t_.Host('D')), Names{"NAME.TXT"});
    }
  }
}

// The file the copy was to replace, gone before the copy is put in place:
// the copy takes the free name, whole (where the host links nothing, by
// writing it once more under that name).
TEST_F(Staging, AnOldFileGoneMeanwhileLeavesTheNameToTheWholeCopy) {
  struct stat model = {};
  model.st_mode = S_IFREG | 0640;
  const std::string data(300 * 1024 + 17, 'x');
  for (const Ways& w : kWays) {
    SCOPED_TRACE(w.what);
    testing::RefuseHostWays(w.refused);
    dostest::RemoveHostTree(t_.Host('D'));
    dostest::MakeHostDir(t_.Host('D'));
    WriteHostFile(t_.HostPath('D', "NAME.TXT"), "the old file");
    DosPath p;
    ASSERT_TRUE(Resolve("D:\\NAME.TXT", p).ok());
    dos::Handle h = 0;
    Unstaged why = Unstaged::kOther;
    ASSERT_TRUE(StageFile(p, "NAME.TXT", Commit::kOver, false, h, why).ok());
    uint32_t done = 0;
    ASSERT_TRUE(dos::Write(h, data.data(), static_cast<uint32_t>(data.size()), done).ok());
    ASSERT_EQ(done, data.size());
    ASSERT_EQ(unlink(t_.HostPath('D', "NAME.TXT").c_str()), 0);
    testing::NoteOutsideChange();
    EXPECT_EQ(CommitStaged(h, Commit::kOver, model, false), Placed::kPlaced);
    EXPECT_EQ(ReadHostFile(t_.HostPath('D', "NAME.TXT")), data);
    EXPECT_EQ(ModeOf(t_.HostPath('D', "NAME.TXT")), 0640u);
    EXPECT_EQ(ListHostDir(t_.Host('D')), Names{"NAME.TXT"});
  }
}

// Through the mover's copy: a file at the destination that the caller has
// not settled to write over is a clash, and stays as it is.
TEST_F(Staging, TheMoversCopyWritesOverOnlyWhatItWasToldTo) {
  WriteHostFile(t_.HostPath('C', "A.TXT"), "new");
  WriteHostFile(t_.HostPath('D', "A.TXT"), "old");
  EXPECT_EQ(files::CopyFile(Z("C:\\A.TXT"), Z("D:\\A.TXT")), files::kCopyClash);
  EXPECT_EQ(ReadHostFile(t_.HostPath('D', "A.TXT")), "old");
  EXPECT_EQ(files::CopyFile(Z("C:\\A.TXT"), Z("D:\\A.TXT"), true), 0);
  EXPECT_EQ(ReadHostFile(t_.HostPath('D', "A.TXT")), "new");
  EXPECT_EQ(ListHostDir(t_.Host('D')), Names{"A.TXT"});
}

// What killed copies left goes with the next copy into the directory: each
// regular file under the prefix, but never one whose lock a running copy
// holds, nor a link (or what it names), a directory, or a name that only
// looks like one.
TEST_F(Staging, LeftoversGoAtTheNextCopyButNoFileInUse) {
  dostest::MakeHostDir(t_.HostPath('D', "DST"));
  const std::string dst = t_.HostPath('D', "DST");
  WriteHostFile(dst + "/.corv-part.123-1", "half a copy");
  WriteHostFile(dst + "/.corv-part.BIG.DAT", "half of another");
  WriteHostFile(dst + "/.corv-part.held", "a copy in progress");
  WriteHostFile(t_.HostPath('D', "outside"), "not a leftover");
  ASSERT_EQ(symlink(t_.HostPath('D', "outside").c_str(), (dst + "/.corv-part.link").c_str()), 0);
  dostest::MakeHostDir(dst + "/.corv-part.dir");
  WriteHostFile(dst + "/.corv-partial", "another name");
  WriteHostFile(dst + "/.profile", "a user's");
  const int held = open((dst + "/.corv-part.held").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  testing::NoteOutsideChange();
  WriteHostFile(t_.HostPath('C', "A.TXT"), "a");
  ASSERT_EQ(files::CopyFile(Z("C:\\A.TXT"), Z("D:\\DST\\A.TXT")), 0);
  close(held);
  EXPECT_EQ(ListHostDir(dst),
            (Names{".corv-part.dir", ".corv-part.held", ".corv-part.link", ".corv-partial", ".profile", "A.TXT"}));
  EXPECT_EQ(ReadHostFile(t_.HostPath('D', "outside")), "not a leftover");
  EXPECT_EQ(ReadHostFile(dst + "/.corv-part.held"), "a copy in progress");
  // Nor are they entries to DOS: a scan of every kind of entry shows the
  // hidden files of other names, and none under the prefix.
  EXPECT_EQ(dostest::ScanNames("D:\\DST\\*.*", kEveryKind), (Names{".", "..", "A.TXT", "CORV-P~1", "PROFIL~1"}));
}

// A copy written under a temporary name in one process is not taken for a
// leftover by a copy of another into the same directory; it is put in
// place whole when it is done.
TEST_F(Staging, ARunningCopysTemporaryIsNoLeftover) {
  testing::RefuseHostWays(testing::kNoUnnamedFiles);
  WriteHostFile(t_.HostPath('C', "A.TXT"), "a");
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  if (child == 0) {
    // A copy that stops half-way until told to go on.
    DosPath p;
    Handle h = 0;
    Unstaged why = Unstaged::kOther;
    struct stat model = {};
    model.st_mode = S_IFREG | 0644;
    uint32_t done = 0;
    char go = 0;
    const bool staged = Resolve("D:\\B.TXT", p).ok() && StageFile(p, "B.TXT", Commit::kNew, false, h, why).ok() &&
                        dos::Write(h, "half", 4, done).ok();
    if (write(toParent[1], staged ? "s" : "f", 1) != 1 || read(toChild[0], &go, 1) != 1) _exit(3);
    const bool whole =
        dos::Write(h, " and the rest", 13, done).ok() && CommitStaged(h, Commit::kNew, model, false) == Placed::kPlaced;
    _exit(whole ? 0 : 2);
  }
  char staged = 0;
  ASSERT_EQ(read(toParent[0], &staged, 1), 1);
  ASSERT_EQ(staged, 's');
  EXPECT_EQ(Temporaries(t_.Host('D')).size(), 1u);
  testing::NoteOutsideChange();
  EXPECT_EQ(files::CopyFile(Z("C:\\A.TXT"), Z("D:\\A.TXT")), 0);
  EXPECT_EQ(Temporaries(t_.Host('D')).size(), 1u);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadHostFile(t_.HostPath('D', "B.TXT")), "half and the rest");
  EXPECT_EQ(ListHostDir(t_.Host('D')), (Names{"A.TXT", "B.TXT"}));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// A fatal signal (or the end of the run) removes the temporary file of the
// copy in progress, and only that file: one that another program put under
// its name since stays.
TEST_F(Staging, TheEndOfTheRunRemovesOnlyTheCopysOwnFile) {
  testing::RefuseHostWays(testing::kNoUnnamedFiles);
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced by another program's file" : "the copy's own");
    dos::Handle h = 0;
    ASSERT_TRUE(dos::CreateReplacement("D:\\NEW.TXT", h).ok());
    const Names temps = Temporaries(t_.Host('D'));
    ASSERT_EQ(temps.size(), 1u);
    const std::string temp = t_.Host('D') + "/" + temps[0];
    if (replaced) {
      WriteHostFile(t_.HostPath('D', "other"), "another program's");
      ASSERT_EQ(rename(t_.HostPath('D', "other").c_str(), temp.c_str()), 0);
    }
    dos::RemovePartialFileNow();
    EXPECT_EQ(HostExists(temp), replaced);
    dos::Close(h);
    EXPECT_EQ(HostExists(temp), replaced);
    if (replaced) unlink(temp.c_str());
  }
}

// A drive that cannot hold the old file and the new one at once: the old
// one goes first only when the new one then surely fits; when it cannot
// fit even so, the old one stays and nothing else is made.
TEST_F(Staging, OverAFileOnAFullDrive) {
  struct Case {
    const char* what;
    size_t free, oldSize, newSize;
    int16_t result;
  };
  const Case cases[] = {
      {"room for both", 1000, 100, 300, 0},
      {"room in the old one's place", 250, 100, 300, 0},
      {"room for neither", 150, 100, 300, files::kCopyIncomplete},
      {"a file of exactly the room", 0, 300, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrives t("C;D,free=" + std::to_string(c.free));
    WriteHostFile(t.HostPath('C', "BIG.DAT"), std::string(c.newSize, 'n'));
    WriteHostFile(t.HostPath('D', "BIG.DAT"), std::string(c.oldSize, 'o'));
    EXPECT_EQ(files::CopyFile(Z("C:\\BIG.DAT"), Z("D:\\BIG.DAT"), true), c.result);
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "BIG.DAT")),
              std::string(c.result == 0 ? c.newSize : c.oldSize, c.result == 0 ? 'n' : 'o'));
    EXPECT_EQ(ListHostDir(t.Host('D')), Names{"BIG.DAT"});
  }
}

}  // namespace
}  // namespace dos::detail
