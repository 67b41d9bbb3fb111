#include "dosapi/drives/watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dos::detail::WatchEvent;
using dostest::DosOpens;
using dostest::ScanNames;
using dostest::TempDrives;
using dostest::WriteHostFile;

// Runs `change` in a process of its own: another program, whose host calls
// the layer learns of only through its watches.
void InAnotherProgram(void (*change)(const std::string& root), const std::string& root) {
  const pid_t pid = fork();
  if (pid == 0) {
    change(root);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Touch(const std::string& path) { std::ofstream(path) << "theirs"; }

TEST(Watch, TrustedOnLocalFileSystemsOnly) {
  struct Case {
    const char* what;
    long type;
    bool trusted;
  } cases[] = {
      {"ext4", 0xEF53, true},          {"tmpfs", 0x01021994, true},    {"btrfs", 0x9123683E, true},
      {"xfs", 0x58465342, true},       {"vfat", 0x4D44, true},         {"exfat", 0x2011BAB0, true},
      {"overlayfs", 0x794C7630, true}, {"nfs", 0x6969, false},         {"smb", 0x517B, false},
      {"cifs", 0xFF534D42, false},     {"smb2", 0xFE534D42, false},    {"fuse", 0x65735546, false},
      {"9p", 0x01021997, false},       {"ceph", 0x00C36400, false},    {"afs", 0x5346414F, false},
      {"coda", 0x73757245, false},     {"unknown", 0x12345678, false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::detail::WatchTrustedOn(c.type), c.trusted) << c.what;
}

// Appends one inotify event as the host writes it: the name NUL-padded.
void Put(std::string& buf, int wd, uint32_t mask, const std::string& name) {
  struct inotify_event e = {};
  e.wd = wd;
  e.mask = mask;
  e.len = name.empty() ? 0 : static_cast<uint32_t>((name.size() + 16) / 16 * 16);
  buf.append(reinterpret_cast<const char*>(&e), sizeof e);
  std::string padded = name;
  padded.resize(e.len, '\0');
  buf += padded;
}

TEST(Watch, EventsAsTheTablesTakeThem) {
  std::string buf;
  Put(buf, 1, IN_CREATE, "made.txt");
  Put(buf, 1, IN_MOVED_TO | IN_ISDIR, "A Long Directory Name");
  Put(buf, 2, IN_DELETE, "gone.txt");
  Put(buf, 2, IN_MOVED_FROM | IN_ISDIR, "away");
  Put(buf, 1, IN_OPEN, "");     // not one the tables need
  Put(buf, 3, IN_ATTRIB, "x");  // nor this
  Put(buf, 3, IN_DELETE_SELF, "");
  Put(buf, 3, IN_IGNORED, "");
  Put(buf, 4, IN_MOVE_SELF, "");
  Put(buf, 5, IN_UNMOUNT, "");
  Put(buf, -1, IN_Q_OVERFLOW, "");
  std::vector<WatchEvent> events;
  dos::detail::ParseEvents(buf.data(), buf.size(), events);
  using K = WatchEvent::Kind;
  struct Want {
    K kind;
    int wd;
    bool isDir;
    const char* name;
  } want[] = {
      {K::kJoined, 1, false, "made.txt"}, {K::kJoined, 1, true, "A Long Directory Name"},
      {K::kLeft, 2, false, "gone.txt"},   {K::kLeft, 2, true, "away"},
      {K::kLost, 3, false, ""},           {K::kLost, 3, false, ""},
      {K::kLost, 4, false, ""},           {K::kLost, 5, false, ""},
      {K::kOverflow, -1, false, ""},
  };
  ASSERT_EQ(events.size(), std::size(want));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, want[i].kind) << i;
    EXPECT_EQ(events[i].wd, want[i].wd) << i;
    EXPECT_EQ(events[i].isDir, want[i].isDir) << i;
    EXPECT_EQ(events[i].name, want[i].name) << i;
  }
  // A cut-off event at the end is no event.
  events.clear();
  dos::detail::ParseEvents(buf.data(), sizeof(struct inotify_event) + 4, events);
  EXPECT_TRUE(events.empty());
}

// Another program adds, renames and removes entries, one of them in
// another case of a name the layer knows: each change is seen once a
// moment has come, from the watch alone, with the aliases a reading would
// give.
TEST(Watch, ChangesOfAnotherProgramComeFromTheWatch) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "dir"));
  WriteHostFile(t.HostPath('C', "dir/keep.txt"), "k");
  WriteHostFile(t.HostPath('C', "dir/old.txt"), "o");
  ASSERT_EQ(ScanNames("C:\\DIR\\*.*"), (std::vector<std::string>{"KEEP.TXT", "OLD.TXT"}));
  EXPECT_GE(dos::testing::WatchedDirectories(), 2);
  const long builds = dos::testing::TableBuilds();
  InAnotherProgram(
      [](const std::string& root) {
        Touch(root + "/dir/New.txt");
        Touch(root + "/dir/KEEP.txt");  // another spelling of KEEP.TXT: an alias
        Touch(root + "/dir/a long name.txt");
        std::rename((root + "/dir/old.txt").c_str(), (root + "/dir/moved.txt").c_str());
        mkdir((root + "/dir/sub").c_str(), 0777);
      },
      t.Host('C'));
  dos::testing::NoteOutsideChange();
  EXPECT_EQ(ScanNames("C:\\DIR\\*.*"),
            (std::vector<std::string>{"ALONGN~1.TXT", "KEEP.TXT", "KEEP~1.TXT", "MOVED.TXT", "NEW.TXT"}));
  EXPECT_FALSE(DosOpens("C:\\DIR\\OLD.TXT"));
  EXPECT_EQ(dostest::ReadHostFile(t.HostPath('C', "dir/keep.txt")), "k");
  uint16_t attributes = 0;
  ASSERT_TRUE(dos::GetAttributes("C:\\DIR\\SUB", attributes).ok());
  EXPECT_EQ(attributes, dos::kAttrDirectory);
  EXPECT_EQ(dos::testing::TableBuilds(), builds);
  // The name's owner goes: its other spelling takes the name, as a new
  // reading would give it.
  InAnotherProgram([](const std::string& root) { unlink((root + "/dir/keep.txt").c_str()); }, t.Host('C'));
  dos::testing::NoteOutsideChange();
  dos::Handle h;
  ASSERT_TRUE(dos::Open("C:\\DIR\\KEEP.TXT", 0, h).ok());
  char buf[16] = {};
  uint32_t done = 0;
  dos::Read(h, buf, sizeof buf, done);
  dos::Close(h);
  EXPECT_EQ(std::string(buf, done), "theirs");
  EXPECT_FALSE(DosOpens("C:\\DIR\\KEEP~1.TXT"));
}

// Another program exchanges two files in one step, or renames one over a
// name and at once back out of it: the watch tells of both alike (in by a
// rename, out by a rename), though after the exchange the name holds a
// file and after the other nothing does. Each is seen as it is.
TEST(Watch, AnExchangeByAnotherProgramKeepsBothNames) {
  struct Case {
    const char* what;
    void (*change)(const std::string& dir);
    std::vector<std::string> names;
    const char* inA;
  } cases[] = {
      {"an exchange",
       [](const std::string& dir) {
         const int rc =
             renameat2(AT_FDCWD, (dir + "/b.txt").c_str(), AT_FDCWD, (dir + "/a.txt").c_str(), RENAME_EXCHANGE);
         if (rc != 0) _exit(1);
       },
       {"A.TXT", "B.TXT", "KEEP.TXT"},
       "b"},
      {"a rename over and back",
       [](const std::string& dir) {
         std::rename((dir + "/b.txt").c_str(), (dir + "/a.txt").c_str());
         std::rename((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str());
       },
       {"B.TXT", "KEEP.TXT"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrives t("C");
    WriteHostFile(t.HostPath('C', "a.txt"), "a");
    WriteHostFile(t.HostPath('C', "b.txt"), "b");
    WriteHostFile(t.HostPath('C', "keep.txt"), "k");
    ASSERT_EQ(ScanNames("C:\\*.*"), (std::vector<std::string>{"A.TXT", "B.TXT", "KEEP.TXT"}));
    ASSERT_GE(dos::testing::WatchedDirectories(), 1);
    InAnotherProgram(c.change, t.Host('C'));
    dos::testing::NoteOutsideChange();
    EXPECT_EQ(ScanNames("C:\\*.*"), c.names);
    EXPECT_EQ(DosOpens("C:\\A.TXT"), c.inA != nullptr);
    if (c.inA) {
      EXPECT_EQ(dostest::ReadHostFile(t.HostPath('C', "a.txt")), c.inA);
    }
  }
}

// More events than the host's queue holds: the queue overflows, every
// table goes and is read anew, and what it then tells is right.
TEST(Watch, AnOverflowedQueueDropsEveryTable) {
  int limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 65536) GTEST_SKIP() << "the host's queue of events is too large to fill here";
  TempDrives t("C");
  WriteHostFile(t.HostPath('C', "a.txt"), "a");
  ASSERT_TRUE(DosOpens("C:\\A.TXT"));
  const long builds = dos::testing::TableBuilds();
  // Each rename is two events.
  for (int i = 0; i < limit / 2 + 16; ++i) {
    const std::string from = t.HostPath('C', i % 2 ? "b.txt" : "a.txt");
    const std::string to = t.HostPath('C', i % 2 ? "a.txt" : "b.txt");
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
  }
  ASSERT_EQ(std::rename(t.HostPath('C', "a.txt").c_str(), t.HostPath('C', "last.txt").c_str()), 0);
  dos::testing::NoteOutsideChange();
  EXPECT_TRUE(DosOpens("C:\\LAST.TXT"));
  EXPECT_FALSE(DosOpens("C:\\A.TXT"));
  EXPECT_FALSE(DosOpens("C:\\B.TXT"));
  EXPECT_EQ(dos::testing::TableBuilds() - builds, 1);
}

// On a file system that another client may change unseen, and where no
// watch can be had at all, the directory is read again after every moment:
// never a watch there, and never an answer older than the last moment.
TEST(Watch, WithoutAWatchTheDirectoryIsReadAgainAfterEveryMoment) {
  struct Case {
    const char* what;
    long fsType;
    bool refused;
    bool ended;  // watched first, then the watches end as at the process's end
  } cases[] = {{"nfs", 0x6969, false, false},
               {"fuse", 0x65735546, false, false},
               {"no watches", 0, true, false},
               {"ended at exit", 0, false, true}};
  for (const Case& c : cases) {
    dos::testing::PretendFileSystemType(c.fsType);
    dos::testing::RefuseWatches(c.refused);
    {
      TempDrives t("C");
      WriteHostFile(t.HostPath('C', "old.txt"), "o");
      if (c.ended) {
        ASSERT_TRUE(DosOpens("C:\\OLD.TXT"));
        ASSERT_GT(dos::testing::WatchedDirectories(), 0);
        dos::testing::EndWatchesAsAtExit(true);
      }
      ASSERT_TRUE(DosOpens("C:\\OLD.TXT")) << c.what;
      EXPECT_EQ(dos::testing::WatchedDirectories(), 0) << c.what;
      long builds = dos::testing::TableBuilds();
      // No moment: the reading stands.
      EXPECT_TRUE(DosOpens("C:\\OLD.TXT")) << c.what;
      EXPECT_EQ(dos::testing::TableBuilds(), builds) << c.what;
      InAnotherProgram(
          [](const std::string& root) { std::rename((root + "/old.txt").c_str(), (root + "/new.txt").c_str()); },
          t.Host('C'));
      dos::testing::NoteOutsideChange();
      EXPECT_FALSE(DosOpens("C:\\OLD.TXT")) << c.what;
      EXPECT_TRUE(DosOpens("C:\\NEW.TXT")) << c.what;
      EXPECT_EQ(dos::testing::TableBuilds(), builds + 1) << c.what;
      // A change of our own is a moment too.
      ASSERT_TRUE(dos::Rename("C:\\NEW.TXT", "C:\\OURS.TXT").ok()) << c.what;
      builds = dos::testing::TableBuilds();
      EXPECT_TRUE(DosOpens("C:\\OURS.TXT")) << c.what;
      EXPECT_FALSE(DosOpens("C:\\NEW.TXT")) << c.what;
      EXPECT_LE(dos::testing::TableBuilds(), builds + 1) << c.what;
    }
  }
  dos::testing::PretendFileSystemType(0);
  dos::testing::RefuseWatches(false);
  dos::testing::EndWatchesAsAtExit(false);
}

// A directory with a table, removed and made again by another program
// while the layer holds it open (the host tells of such a removal only
// when nobody does): the new one is read, not the table of the old.
TEST(Watch, ADirectoryRemovedAndMadeAgainIsReadAnew) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "dir"));
  WriteHostFile(t.HostPath('C', "dir/old.txt"), "o");
  ASSERT_EQ(ScanNames("C:\\DIR\\*.*"), std::vector<std::string>{"OLD.TXT"});
  ASSERT_TRUE(dos::ChangeDir("C:\\DIR").ok());  // our working directory holds it too
  InAnotherProgram(
      [](const std::string& root) {
        unlink((root + "/dir/old.txt").c_str());
        rmdir((root + "/dir").c_str());
        mkdir((root + "/dir").c_str(), 0777);
        Touch(root + "/dir/new.txt");
      },
      t.Host('C'));
  dos::testing::NoteOutsideChange();
  EXPECT_EQ(ScanNames("C:\\DIR\\*.*"), std::vector<std::string>{"NEW.TXT"});
  EXPECT_TRUE(DosOpens("C:\\DIR\\NEW.TXT"));
  ASSERT_TRUE(dos::ChangeDir("C:\\").ok());
}

// A directory above a table's, moved by another program, and another put
// at its old path: the paths below it are walked and read anew.
TEST(Watch, ADirectoryAboveMovedIsSeen) {
  TempDrives t("C");
  dostest::MakeHostDir(t.HostPath('C', "top"));
  dostest::MakeHostDir(t.HostPath('C', "top/dir"));
  WriteHostFile(t.HostPath('C', "top/dir/old.txt"), "o");
  ASSERT_EQ(ScanNames("C:\\TOP\\DIR\\*.*"), std::vector<std::string>{"OLD.TXT"});
  InAnotherProgram(
      [](const std::string& root) {
        std::rename((root + "/top").c_str(), (root + "/was").c_str());
        mkdir((root + "/top").c_str(), 0777);
        mkdir((root + "/top/dir").c_str(), 0777);
        Touch(root + "/top/dir/new.txt");
      },
      t.Host('C'));
  dos::testing::NoteOutsideChange();
  EXPECT_EQ(ScanNames("C:\\TOP\\DIR\\*.*"), std::vector<std::string>{"NEW.TXT"});
  EXPECT_FALSE(DosOpens("C:\\TOP\\DIR\\OLD.TXT"));
  EXPECT_TRUE(DosOpens("C:\\WAS\\DIR\\OLD.TXT"));
}

// The layer's own removal and move of a directory with a table are no
// change behind its back: the other tables stay, unread.
TEST(Watch, OurOwnDirectoryChangesKeepTheOtherTables) {
  TempDrives t("C");
  for (const char* d : {"one", "two", "keep"}) dostest::MakeHostDir(t.HostPath('C', d));
  WriteHostFile(t.HostPath('C', "keep/lower.txt"), "k");
  WriteHostFile(t.HostPath('C', "two/lower.txt"), "t");
  ASSERT_TRUE(ScanNames("C:\\ONE\\*.*").empty());
  ASSERT_EQ(ScanNames("C:\\TWO\\*.*"), std::vector<std::string>{"LOWER.TXT"});
  ASSERT_EQ(ScanNames("C:\\KEEP\\*.*"), std::vector<std::string>{"LOWER.TXT"});
  const long builds = dos::testing::TableBuilds();
  ASSERT_TRUE(dos::RemoveDir("C:\\ONE").ok());
  ASSERT_TRUE(dos::Rename("C:\\TWO", "C:\\THREE").ok());
  EXPECT_EQ(ScanNames("C:\\KEEP\\*.*"), std::vector<std::string>{"LOWER.TXT"});
  EXPECT_TRUE(DosOpens("C:\\KEEP\\LOWER.TXT"));
  EXPECT_EQ(dos::testing::TableBuilds(), builds);
  EXPECT_FALSE(DosOpens("C:\\ONE\\LOWER.TXT"));
  EXPECT_FALSE(DosOpens("C:\\TWO\\LOWER.TXT"));
  EXPECT_TRUE(DosOpens("C:\\THREE\\LOWER.TXT"));
}

}  // namespace
