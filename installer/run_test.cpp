// Whole runs of the installer in the test process: temporary drives, a
// distribution with archive programs of the tests' own, the real mover and
// command interpreter as children, keys scripted.
#include "installer/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "installer/install_testing.h"
#include "tui/editor.h"
#include "tui/picture_testing.h"

namespace installer {
namespace {

using dostest::HostExists;
using dostest::ListHostDir;
using dostest::MakeHostDir;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;
using testing::HostMtime;
using testing::Tree;

const std::vector<std::string> kInstalled = {
    "CORV.EXE",      "DISPLAY/", "DISPLAY/VGA.DRV", "FILE_ID.DIZ", "HELP/",
    "HELP/CORV.HLP", "READ.ME",  "SETUP.EXE",       "WORDS.DAT",
};
const std::vector<std::string> kDistribution = {"DATA.DAT", "DISPLAY.DAT", "FILE_ID.DIZ", "HELP.DAT",
                                                "MAIN.DAT", "READ.ME",     "TRAVOX"};
const std::vector<std::string> kNothing;

std::string ClosingLines(const std::string& installDir) {
  return "Be sure to read the READ.ME file in your Corvaline directory!\n\nChange to " + installDir +
         " to run SETUP.EXE to configure the options\nfor Corvaline v0.99!\n\n";
}

// The waits of a whole installation on the virtual clock: 500 ms after each
// archive, 200 ms after each copy, 3000 ms of "Installation Complete.".
const tui::testing::Legend kPatternLegend = {{'p', 0x07}};

constexpr uint64_t kInstallationMs = 4 * 500 + 2 * 200 + 3000;

// A distribution in C:\SETUP, C: and D: as drives; the keys for the
// children (the mover's questions) come from the process's standard input,
// which is empty unless a test gives it some.
class InstallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(testing::kTravox.c_str(), X_OK), 0) << testing::kTravox;
    ASSERT_EQ(access(testing::kDoscmd.c_str(), X_OK), 0) << testing::kDoscmd;
    UseDrives("C;D");
    setenv("COMSPEC", testing::kDoscmd.c_str(), 1);
    childKeys_ = std::make_unique<testing::HandleOnFile>(0, "/dev/null", O_RDONLY);
  }
  void TearDown() override { unsetenv("COMSPEC"); }

  // New drives with a fresh distribution in C:\SETUP.
  void UseDrives(const std::string& spec) {
    drives_.reset();
    drives_ = std::make_unique<TempDrives>(spec);
    setenv("DOS_DRIVES", drives_->Spec().c_str(), 1);
    MakeHostDir(Host('C', "SETUP"));
    testing::WriteDistribution(Host('C', "SETUP"));
  }

  std::string Host(char drive, const std::string& rel = "") const { return drives_->HostPath(drive, rel); }

  // The keys the mover reads.
  void ChildKeys(const std::string& keys) {
    const std::string file = drives_->Root() + "/child-keys";
    WriteHostFile(file, keys);
    childKeys_.reset();
    childKeys_ = std::make_unique<testing::HandleOnFile>(0, file, O_RDONLY);
  }

  // Starts the installer in the host directory (the distribution unless
  // given) with the keys; gives its exit code.
  int Run(const std::string& keys, const std::string& startIn = "") {
    drives_->Reinit(startIn.empty() ? Host('C', "SETUP") : startIn);
    con::testing::Reset(con::Mode::kFullScreen);
    tui::editSettings = tui::EditSettings{};
    con::testing::SetInput(keys);
    return RunInstaller();
  }

  std::unique_ptr<TempDrives> drives_;
  std::unique_ptr<testing::HandleOnFile> childKeys_;
};

void ExpectInstalledIn(const std::string& dir) {
  EXPECT_EQ(Tree(dir), kInstalled);
  EXPECT_EQ(ReadHostFile(dir + "/CORV.EXE"), "main program");
  EXPECT_EQ(ReadHostFile(dir + "/WORDS.DAT"), "words");
  EXPECT_EQ(ReadHostFile(dir + "/DISPLAY/VGA.DRV"), "vga driver");
  EXPECT_EQ(ReadHostFile(dir + "/HELP/CORV.HLP"), "help text");
  EXPECT_EQ(HostMtime(dir + "/CORV.EXE"), testing::kArchiveTime);
  EXPECT_EQ(HostMtime(dir + "/HELP/CORV.HLP"), testing::kArchiveTime);
  EXPECT_EQ(ReadHostFile(dir + "/READ.ME"), testing::kReadMe);
  EXPECT_EQ(ReadHostFile(dir + "/FILE_ID.DIZ"), testing::kFileId);
  EXPECT_EQ(HostMtime(dir + "/READ.ME"), testing::kTextTime);
  EXPECT_EQ(HostMtime(dir + "/FILE_ID.DIZ"), testing::kTextTime + 2);
}

TEST_F(InstallRun, FreshInstall) {
  EXPECT_EQ(Run("\r"), 0);
  ExpectInstalledIn(Host('C', "CORV"));
  EXPECT_FALSE(HostExists(Host('C', "CORV~1")));
  EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
  std::string dir;
  ASSERT_TRUE(dos::GetCurrentDir(0, dir).ok());
  EXPECT_EQ(dos::CurrentDrive(), 2);
  EXPECT_EQ(dir, "SETUP");
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
  EXPECT_EQ(con::testing::Now(), kInstallationMs);
}

// Typed in lower case: upper case and a backslash added; the mover copies
// across drives, keeping the dates.
TEST_F(InstallRun, TypedDirectoryOnAnotherDrive) {
  MakeHostDir(Host('D', "APPS"));
  EXPECT_EQ(Run("d:\\apps\\corv\r"), 0);
  ExpectInstalledIn(Host('D', "APPS/CORV"));
  EXPECT_EQ(Tree(Host('C')),
            std::vector<std::string>({"SETUP/", "SETUP/DATA.DAT", "SETUP/DISPLAY.DAT", "SETUP/FILE_ID.DIZ",
                                      "SETUP/HELP.DAT", "SETUP/MAIN.DAT", "SETUP/READ.ME", "SETUP/TRAVOX"}));
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("D:\\APPS\\CORV\\"));
}

// Over an earlier installation: the three directories exist (three Yes),
// and the mover asks about each file it meets; its questions are not shown
// and take the next keys of the standard input. A file answered No keeps
// the installed one, and its new copy never reaches another directory.
TEST_F(InstallRun, OverAnEarlierInstallation) {
  ASSERT_EQ(Run("\r"), 0);
  WriteHostFile(Host('C', "CORV/CORV.EXE"), "old program");
  WriteHostFile(Host('C', "CORV/HELP/CORV.HLP"), "old help");
  WriteHostFile(Host('C', "CORV/READ.ME"), "old read me");
  WriteHostFile(Host('C', "CORV/MINE.TXT"), "the user's");
  WriteHostFile(Host('C', "CORV/WORDS.DAT"), "old words");
  // Yes for CORV.EXE and SETUP.EXE, No for WORDS.DAT, Yes for VGA.DRV and
  // CORV.HLP.
  ChildKeys("yynyy");
  EXPECT_EQ(Run("\ryyy"), 0);
  std::vector<std::string> tree = kInstalled;
  tree.insert(tree.begin() + 6, "MINE.TXT");
  EXPECT_EQ(Tree(Host('C', "CORV")), tree);
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/CORV.EXE")), "main program");
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/HELP/CORV.HLP")), "help text");
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/READ.ME")), testing::kReadMe);
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/MINE.TXT")), "the user's");
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/WORDS.DAT")), "old words");
  EXPECT_FALSE(HostExists(Host('C', "CORV~1")));
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
  // Every key was taken: five questions of the mover.
  EXPECT_EQ(lseek(0, 0, SEEK_CUR), 5);
}

struct CancelCase {
  const char* what;
  std::vector<std::string> existing;  // target directories there before
  const char* keys;
};

// Every cancellation: exit code 0, nothing printed, the user's screen and
// cursor back; nothing unpacked, the archives under their own names.
TEST_F(InstallRun, CancelledRuns) {
  const std::vector<CancelCase> cases = {
      {"esc at the entry", {}, "\x1b"},
      {"an emptied field",
       {},
       "\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[3~\x1b[3~\x1b[3~\x1b[3~"
       "\x1b[3~\x1b[3~\x1b[3~\x1b[3~\r"},
      {"no at the first question", {"CORV"}, "\rn"},
      {"esc at the first question", {"CORV"}, "\r\x1b"},
      {"no at the second question", {"CORV", "CORV/HELP"}, "\ryn"},
      {"no at the third question", {"CORV", "CORV/HELP", "CORV/DISPLAY"}, "\ryyN"},
      {"the keys end at a question", {"CORV"}, "\r"},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.what);
    UseDrives("C;D");
    for (const std::string& dir : c.existing) MakeHostDir(Host('C', dir));
    drives_->Reinit(Host('C', "SETUP"));
    con::testing::Reset(con::Mode::kFullScreen);
    tui::editSettings = tui::EditSettings{};
    const tui::testing::Screen before = tui::testing::Pattern('p');
    tui::testing::Show(before, kPatternLegend);
    con::MoveCursor(7, 9);
    con::testing::SetInput(c.keys);
    EXPECT_EQ(RunInstaller(), 0);
    EXPECT_TRUE(tui::testing::ScreenIs(before, kPatternLegend));
    EXPECT_EQ(con::CursorColumn(), 7);
    EXPECT_EQ(con::CursorRow(), 9);
    EXPECT_EQ(con::CursorType(), 0x0607);  // shown
    EXPECT_EQ(con::testing::TakeOutput(), "");
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
    EXPECT_EQ(ListHostDir(Host('C', "CORV~1")), kNothing);
    // SETUP with the distribution, CORV~1 and the directories of before.
    EXPECT_EQ(Tree(Host('C')).size(), 1 + kDistribution.size() + 1 + c.existing.size());
  }
}

// Started in the root: the distribution's files are C:\READ.ME and so on,
// the mover C:\TRAVOX, and the root is current again afterwards.
TEST_F(InstallRun, StartedInARoot) {
  testing::WriteDistribution(Host('C'));
  dostest::RemoveHostTree(Host('C', "SETUP"));
  EXPECT_EQ(Run("\r", Host('C')), 0);
  ExpectInstalledIn(Host('C', "CORV"));
  EXPECT_EQ(ListHostDir(Host('C')), std::vector<std::string>({"CORV", "DATA.DAT", "DISPLAY.DAT", "FILE_ID.DIZ",
                                                              "HELP.DAT", "MAIN.DAT", "READ.ME", "TRAVOX"}));
  std::string dir = "?";
  ASSERT_TRUE(dos::GetCurrentDir(0, dir).ok());
  EXPECT_EQ(dir, "");
}

// A missing archive asks "DATA.DAT does not exist. Continue anyway? ": Yes
// goes on without its files, an incomplete installation (exit code 1); No
// ends the run with what is done kept, a cancellation (exit code 0).
TEST_F(InstallRun, MissingArchive) {
  dostest::RemoveHostTree(Host('C', "SETUP/DATA.DAT"));
  EXPECT_EQ(Run("\ry"), 1);
  std::vector<std::string> tree = kInstalled;
  tree.pop_back();  // WORDS.DAT
  EXPECT_EQ(Tree(Host('C', "CORV")), tree);
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));

  UseDrives("C;D");
  dostest::RemoveHostTree(Host('C', "SETUP/DATA.DAT"));
  EXPECT_EQ(Run("\rn"), 0);
  EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"CORV.EXE", "DISPLAY/", "HELP/", "SETUP.EXE"}));
  EXPECT_EQ(ListHostDir(Host('C', "CORV~1")), kNothing);
  EXPECT_EQ(con::testing::TakeOutput(), "");
}

// MAIN.EXE left by an interrupted run instead of MAIN.DAT: it is run and
// named MAIN.DAT afterwards. With both there, MAIN.EXE is run and both stay.
TEST_F(InstallRun, LeftoverMainExe) {
  ASSERT_EQ(rename(Host('C', "SETUP/MAIN.DAT").c_str(), Host('C', "SETUP/MAIN.EXE").c_str()), 0);
  EXPECT_EQ(Run("\r"), 0);
  ExpectInstalledIn(Host('C', "CORV"));
  EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);

  UseDrives("C;D");
  const std::string dat = ReadHostFile(Host('C', "SETUP/MAIN.DAT"));
  testing::WriteArchive(Host('C', "SETUP/MAIN.EXE"), {{"OTHER.EXE", "other"}});
  const std::string exe = ReadHostFile(Host('C', "SETUP/MAIN.EXE"));
  EXPECT_EQ(Run("\r"), 0);
  EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"DISPLAY/", "DISPLAY/VGA.DRV", "FILE_ID.DIZ", "HELP/",
                                                               "HELP/CORV.HLP", "OTHER.EXE", "READ.ME", "WORDS.DAT"}));
  EXPECT_EQ(ReadHostFile(Host('C', "SETUP/MAIN.DAT")), dat);
  EXPECT_EQ(ReadHostFile(Host('C', "SETUP/MAIN.EXE")), exe);
}

// A distribution directory that cannot be written: no archive can take its
// .EXE name, so each one is asked about; the copies still come.
TEST_F(InstallRun, ReadOnlyDistributionDirectory) {
  const std::string dist = Host('C', "SETUP");
  bool mounted = false;
  if (geteuid() == 0) {
    // Root writes where permissions forbid it: a read-only bind mount.
    mounted = mount(dist.c_str(), dist.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              mount(nullptr, dist.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) GTEST_SKIP() << "cannot make a read-only bind mount here";
  } else {
    chmod(dist.c_str(), 0555);
  }
  const int code = Run("\ryyyy");
  if (mounted) umount2(dist.c_str(), MNT_DETACH);
  chmod(dist.c_str(), 0755);
  EXPECT_EQ(code, 1);  // every archive missing, each answered Yes
  EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"DISPLAY/", "FILE_ID.DIZ", "HELP/", "READ.ME"}));
  EXPECT_EQ(ListHostDir(dist), kDistribution);
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
}

// Files of an interrupted run in \CORV~1 are deleted before anything is
// unpacked; a subdirectory stays, and so does a hidden file (the drive
// layer deletes none), and so the temporary directory, with a notice of
// 3000 ms.
TEST_F(InstallRun, LeftoversInTheTemporaryDirectory) {
  MakeHostDir(Host('C', "CORV~1"));
  WriteHostFile(Host('C', "CORV~1/OLD.TXT"), "old");
  WriteHostFile(Host('C', "CORV~1/.old"), "old");
  MakeHostDir(Host('C', "CORV~1/SUB"));
  WriteHostFile(Host('C', "CORV~1/SUB/IN.TXT"), "in");
  EXPECT_EQ(Run("\r"), 0);
  ExpectInstalledIn(Host('C', "CORV"));
  EXPECT_EQ(Tree(Host('C', "CORV~1")), std::vector<std::string>({".old", "SUB/", "SUB/IN.TXT"}));
  EXPECT_EQ(con::testing::Now(), kInstallationMs + 3000);
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
}

// A file named CORV~1 counts as the temporary directory, which then cannot
// be made current: a fatal stop with the error of that change of directory,
// 3 (path not found), the target directories already made.
TEST_F(InstallRun, FileNamedLikeTheTemporaryDirectory) {
  WriteHostFile(Host('C', "CORV~1"), "a file");
  EXPECT_EQ(Run("\r"), 3);
  EXPECT_EQ(con::testing::TakeOutput(), "Runtime error 003 at 0001:02C4.\n");
  EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"DISPLAY/", "HELP/"}));
  EXPECT_EQ(ReadHostFile(Host('C', "CORV~1")), "a file");
  EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
}

// A user's host directory .corv reaches the DOS name CORV~1 only through
// its alias: it is not the installer's, so the run goes as when the
// temporary directory cannot be made, and nothing of the user's is touched.
TEST_F(InstallRun, HostDirectoryWithTheAliasCorv1) {
  for (const bool isDirectory : {true, false}) {
    SCOPED_TRACE(isDirectory ? "a directory .corv" : "a file .corv");
    UseDrives("C;D");
    if (isDirectory) {
      MakeHostDir(Host('C', ".corv"));
      WriteHostFile(Host('C', ".corv/notes.txt"), "mine");
    } else {
      WriteHostFile(Host('C', ".corv"), "mine");
    }
    EXPECT_EQ(Run("\r"), 0);
    EXPECT_EQ(con::testing::TakeOutput(), "");
    EXPECT_EQ(con::testing::Now(), 3000u);  // "Error Making Temporary Directory."
    EXPECT_EQ(ListHostDir(Host('C')), std::vector<std::string>({".corv", "SETUP"}));
    EXPECT_EQ(ReadHostFile(Host('C', isDirectory ? ".corv/notes.txt" : ".corv")), "mine");
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
  }
}

// C:\A\B\ while C:\A is missing: making C:\A\B fails, and the first
// question comes although nothing exists there; No ends the run.
TEST_F(InstallRun, MissingParentOfTheTarget) {
  EXPECT_EQ(Run("c:\\a\\b\rn"), 0);
  EXPECT_EQ(ListHostDir(Host('C')), std::vector<std::string>({"CORV~1", "SETUP"}));
  EXPECT_EQ(con::testing::TakeOutput(), "");
}

struct SpaceCase {
  const char* drives;
  bool copied;
};

// A 2048-byte READ.ME needs 3 whole free kilobytes more than its own: with
// 3 free on the target drive it is left out without a notice, and the
// installation is incomplete (exit code 1); with 4 it is copied.
TEST_F(InstallRun, FreeSpaceForTheReadMe) {
  for (const SpaceCase& c : {SpaceCase{"C;D,free=3072", false}, SpaceCase{"C;D,free=4096", true}}) {
    SCOPED_TRACE(c.drives);
    UseDrives(c.drives);
    // Archives without files, so that the target drive's space is the copy's.
    for (const char* archive : {"MAIN", "DATA", "DISPLAY", "HELP"}) {
      testing::WriteArchive(Host('C', std::string("SETUP/") + archive + ".DAT"), {});
    }
    WriteHostFile(Host('C', "SETUP/READ.ME"), std::string(2048, 'r'));
    EXPECT_EQ(Run("d:\\corv\r"), c.copied ? 0 : 1);
    EXPECT_EQ(HostExists(Host('D', "CORV/READ.ME")), c.copied);
    EXPECT_EQ(ReadHostFile(Host('D', "CORV/FILE_ID.DIZ")), testing::kFileId);
    EXPECT_EQ(con::testing::Now(), kInstallationMs);  // no notice
  }
}

// A read-only READ.ME in the target cannot be created over: the copy fails
// without a notice, the rest goes on, and the installation is incomplete.
TEST_F(InstallRun, ReadOnlyReadMeInTheTarget) {
  MakeHostDir(Host('C', "CORV"));
  WriteHostFile(Host('C', "CORV/READ.ME"), "kept");
  chmod(Host('C', "CORV/READ.ME").c_str(), 0444);
  EXPECT_EQ(Run("\ry"), 1);
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/READ.ME")), "kept");
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/FILE_ID.DIZ")), testing::kFileId);
  EXPECT_EQ(con::testing::Now(), kInstallationMs);
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
}

// A missing READ.ME shows its notice for 2000 ms; the next copy runs, and
// the installation is incomplete.
TEST_F(InstallRun, MissingReadMe) {
  dostest::RemoveHostTree(Host('C', "SETUP/READ.ME"));
  EXPECT_EQ(Run("\r"), 1);
  EXPECT_FALSE(HostExists(Host('C', "CORV/READ.ME")));
  EXPECT_EQ(ReadHostFile(Host('C', "CORV/FILE_ID.DIZ")), testing::kFileId);
  EXPECT_EQ(con::testing::Now(), kInstallationMs + 2000);
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
}

// COMSPEC naming nothing that runs: no archive can start, and each asks
// whether to go on. Yes to all four: only the two texts are installed, and
// the end says the installation is incomplete (exit code 1). No at the
// first: the user's screen back, nothing printed, exit code 1.
TEST_F(InstallRun, ComspecNamingNothing) {
  for (const char* comspec : {"", "C:\\DOS\\COMMAND.COM", "/nonexistent/doscmd"}) {
    SCOPED_TRACE(std::string("COMSPEC=") + comspec);
    UseDrives("C;D");
    setenv("COMSPEC", comspec, 1);
    EXPECT_EQ(Run("\ryyyy"), 1);
    EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"DISPLAY/", "FILE_ID.DIZ", "HELP/", "READ.ME"}));
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
    EXPECT_FALSE(HostExists(Host('C', "CORV~1")));
    EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
    EXPECT_EQ(con::testing::Now(), kInstallationMs);

    // Three Yes are not enough: the fourth question meets the end of the
    // keys, which is Esc.
    UseDrives("C;D");
    EXPECT_EQ(Run("\ryyy"), 1);
    EXPECT_EQ(con::testing::TakeOutput(), "");

    UseDrives("C;D");
    EXPECT_EQ(Run("\rn"), 1);
    EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"DISPLAY/", "HELP/"}));
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
    EXPECT_EQ(con::testing::TakeOutput(), "");
  }
}

// A long distribution path and a long target: the children's command tails
// pass 126 characters and the path of COMSPEC 79, and are passed whole, so
// every file reaches the whole target and the mover's output still goes to
// NUL. The distribution's path passes 160 characters too.
TEST_F(InstallRun, LongCommandTails) {
  std::string dist = "SETUP";
  for (int i = 0; i < 19; ++i) dist += "/LEVEL" + std::to_string(10 + i);
  std::string made = Host('C');
  for (size_t at = 0; at <= dist.size();) {
    const size_t end = std::min(dist.find('/', at), dist.size());
    made += "/" + dist.substr(at, end - at);
    MakeHostDir(made);
    at = end + 1;
  }
  testing::WriteDistribution(made);
  std::string comspecDir = drives_->Root() + "/";
  while (comspecDir.size() < 90) comspecDir += "interpreter-";
  MakeHostDir(comspecDir);
  ASSERT_EQ(symlink(testing::kDoscmd.c_str(), (comspecDir + "/doscmd").c_str()), 0);
  setenv("COMSPEC", (comspecDir + "/doscmd").c_str(), 1);
  const std::string target = "C:\\TARGET\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
  std::string hostTarget = Host('C', "TARGET");
  MakeHostDir(hostTarget);
  for (int i = 0; i < 3; ++i) MakeHostDir(hostTarget += "/ABCDEFGH");
  const std::string output = drives_->Root() + "/children-output";
  int code = 0;
  {
    testing::HandleOnFile out(1, output, O_WRONLY | O_CREAT | O_TRUNC);
    code = Run(target + "\r", made);
  }
  EXPECT_EQ(code, 0);
  ExpectInstalledIn(hostTarget + "/ABCDEFGH");
  EXPECT_EQ(ReadHostFile(output), "");
  // The closing line is longer than the screen is wide; off a terminal it
  // still leaves as one line.
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines(target));
}

// Ctrl+C is Ctrl-Break: "^C" after the screen is given back, exit code 255,
// the temporary directory left.
TEST_F(InstallRun, CtrlBreak) {
  EXPECT_EQ(Run("\x03"), 255);
  EXPECT_EQ(con::testing::TakeOutput(), "^C\n");
  EXPECT_TRUE(HostExists(Host('C', "CORV~1")));
  EXPECT_FALSE(HostExists(Host('C', "CORV")));
}

// A write-protected target drive: making the directories fails with a
// critical error, which reaches the questions as a failure.
TEST_F(InstallRun, WriteProtectedTargetDrive) {
  UseDrives("C;D,ro");
  EXPECT_EQ(Run("d:\\corv\rn"), 0);
  EXPECT_EQ(ListHostDir(Host('D')), kNothing);
  EXPECT_EQ(con::testing::TakeOutput(), "");
}

struct FailingArchiveCase {
  const char* what;
  std::string last;  // what the archive program of DATA.DAT does after its file
  bool delivers;     // WORDS.DAT is there when it ends
};

// An archive program that fails asks "DATA.DAT could not be unpacked.
// Continue anyway? " once it is named DATA.DAT again. Yes: the rest is
// installed, with whatever it did unpack, and the end says the
// installation is incomplete: the closing lines, exit code 1. No: the
// user's screen back, nothing printed, exit code 1, the distribution as it
// was.
TEST_F(InstallRun, FailingArchiveProgram) {
  const std::vector<FailingArchiveCase> cases = {
      {"ends with exit code 3", "exit 3\n", true},
      {"killed", "kill -KILL $$\n", true},
      {"no program at all", "", false},
  };
  for (const FailingArchiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto writeData = [&] {
      if (c.delivers) {
        testing::WriteArchive(Host('C', "SETUP/DATA.DAT"), testing::kDataFiles, c.last);
      } else {
        WriteHostFile(Host('C', "SETUP/DATA.DAT"), std::string("\x7f"
                                                               "ELF not really",
                                                               14));
      }
    };
    UseDrives("C;D");
    writeData();
    EXPECT_EQ(Run("\ry"), 1);
    std::vector<std::string> tree = kInstalled;
    if (!c.delivers) tree.pop_back();  // WORDS.DAT
    EXPECT_EQ(Tree(Host('C', "CORV")), tree);
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
    EXPECT_FALSE(HostExists(Host('C', "CORV~1")));
    EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("C:\\CORV\\"));
    EXPECT_EQ(con::testing::Now(), kInstallationMs);

    UseDrives("C;D");
    writeData();
    drives_->Reinit(Host('C', "SETUP"));
    con::testing::Reset(con::Mode::kFullScreen);
    tui::editSettings = tui::EditSettings{};
    const tui::testing::Screen before = tui::testing::Pattern('p');
    tui::testing::Show(before, kPatternLegend);
    con::MoveCursor(7, 9);
    con::testing::SetInput("\rn");
    EXPECT_EQ(RunInstaller(), 1);
    EXPECT_TRUE(tui::testing::ScreenIs(before, kPatternLegend));
    EXPECT_EQ(con::CursorColumn(), 7);
    EXPECT_EQ(con::CursorRow(), 9);
    EXPECT_EQ(con::testing::TakeOutput(), "");
    EXPECT_EQ(Tree(Host('C', "CORV")), std::vector<std::string>({"CORV.EXE", "DISPLAY/", "HELP/", "SETUP.EXE"}));
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
  }
}

struct NothingArrivesCase {
  const char* what;
  const char* drives;
  const char* keys;  // the target, Yes to each question about its directories, No when files are left
};

// Targets where the mover can put nothing: after the first move step the
// main files are still in \CORV~1 and the target has none of their names,
// so "Some files could not be moved to DIR. Continue anyway? " comes, and
// No ends the run: the user's screen back, nothing printed, exit code 1.
// The files stay in \CORV~1, as everything stays at an early end.
TEST_F(InstallRun, TargetsThatReceiveNothing) {
  const std::vector<NothingArrivesCase> cases = {
      {"a full drive", "C;D,free=0", "d:\\corv\rn"},
      {"a write-protected drive", "C;D,ro", "d:\\corv\ryyyn"},
      {"a drive that is not mapped", "C;D", "e:\\corv\ryyyn"},
      {"a drive that is not ready", "C;D,missing", "d:\\corv\ryyyn"},
      {"a slash for a backslash", "C;D", "c:/corv\ryyyn"},
      {"a doubled backslash", "C;D", "c:\\games\\\\\ryyyn"},
      // Its HELP and DISPLAY are made in it; the mover finds the files
      // where they are, and a file is no namesake of itself.
      {"the temporary directory itself", "C;D", "\\corv~1\ryn"},
  };
  for (const NothingArrivesCase& c : cases) {
    SCOPED_TRACE(c.what);
    UseDrives(c.drives);
    EXPECT_EQ(Run(c.keys), 1);
    EXPECT_EQ(con::testing::TakeOutput(), "");
    const std::vector<std::string> left = ListHostDir(Host('C', "CORV~1"));
    EXPECT_NE(std::find(left.begin(), left.end(), "CORV.EXE"), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), "SETUP.EXE"), left.end());
    EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);
  }
}

// A target drive on a read-only host file system (a read-only bind mount;
// root alone may make one): nothing can be made or moved there, and the
// first move step asks; No ends the run with exit code 1.
TEST_F(InstallRun, TargetOnAReadOnlyFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  const std::string target = Host('D');
  if (mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot make a bind mount here";
  }
  if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    umount2(target.c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot make a read-only bind mount here";
  }
  const int code = Run("d:\\corv\ryyyn");
  umount2(target.c_str(), MNT_DETACH);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(con::testing::TakeOutput(), "");
  EXPECT_EQ(ListHostDir(target), kNothing);
  const std::vector<std::string> left = ListHostDir(Host('C', "CORV~1"));
  EXPECT_NE(std::find(left.begin(), left.end(), "CORV.EXE"), left.end());
}

// A full target answered Yes at each of the four move steps: the copies
// fail too, the installation goes to its end and says it is incomplete,
// exit code 1; nothing of it is left in the target but its directories.
// Three Yes are one too few: the fourth question meets the end of the keys
// (Esc).
TEST_F(InstallRun, FullTargetAnsweredYes) {
  UseDrives("C;D,free=0");
  EXPECT_EQ(Run("d:\\corv\ryyyy"), 1);
  EXPECT_EQ(Tree(Host('D', "CORV")), std::vector<std::string>({"DISPLAY/", "HELP/"}));
  EXPECT_FALSE(HostExists(Host('C', "CORV~1")));
  EXPECT_EQ(con::testing::TakeOutput(), ClosingLines("D:\\CORV\\"));

  UseDrives("C;D,free=0");
  EXPECT_EQ(Run("d:\\corv\ryyy"), 1);
  EXPECT_EQ(con::testing::TakeOutput(), "");
}

// The target drive not ready for the installer when it looks (the mover,
// a program of its own, has put the new files there): a file the user kept
// out (N at the mover's question) cannot be seen to have its namesake, so
// it counts as not moved, a question and no fatal stop.
TEST_F(InstallRun, TargetNotReadyDuringTheCheck) {
  MakeHostDir(Host('D', "CORV"));
  WriteHostFile(Host('D', "CORV/CORV.EXE"), "old program");
  ChildKeys("n");
  drives_->Reinit(Host('C', "SETUP"));
  con::testing::Reset(con::Mode::kFullScreen);
  tui::editSettings = tui::EditSettings{};
  con::testing::SetInput("d:\\corv\ryyyn");
  dos::testing::SetDriveNotReady(3, true);
  const int code = RunInstaller();
  dos::testing::SetDriveNotReady(3, false);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(con::testing::TakeOutput(), "");
  EXPECT_EQ(ReadHostFile(Host('D', "CORV/CORV.EXE")), "old program");
  EXPECT_EQ(ReadHostFile(Host('D', "CORV/SETUP.EXE")), "setup");
}

// Another installer holds \CORV~1 (its files in it): this one says so for
// 3000 ms, gives the user's screen back and ends with exit code 1, its
// files untouched; once it is free, the installation runs.
TEST_F(InstallRun, AnotherInstallationHoldsTheTemporaryDirectory) {
  MakeHostDir(Host('C', "CORV~1"));
  WriteHostFile(Host('C', "CORV~1/THEIRS.DAT"), "theirs");
  dos::DirLock theirs = dos::kNoLock;
  ASSERT_TRUE(dos::LockDirectory("C:\\CORV~1", theirs).ok());
  drives_->Reinit(Host('C', "SETUP"));
  con::testing::Reset(con::Mode::kFullScreen);
  tui::editSettings = tui::EditSettings{};
  const tui::testing::Screen before = tui::testing::Pattern('p');
  tui::testing::Show(before, kPatternLegend);
  con::testing::SetInput("\r");
  EXPECT_EQ(RunInstaller(), 1);
  EXPECT_TRUE(tui::testing::ScreenIs(before, kPatternLegend));
  EXPECT_EQ(con::testing::TakeOutput(), "");
  EXPECT_EQ(con::testing::Now(), 3000u);
  EXPECT_EQ(ListHostDir(Host('C', "CORV~1")), std::vector<std::string>({"THEIRS.DAT"}));
  EXPECT_FALSE(HostExists(Host('C', "CORV")));
  EXPECT_EQ(ListHostDir(Host('C', "SETUP")), kDistribution);

  dos::UnlockDirectory(theirs);
  EXPECT_EQ(Run("\r"), 0);
  ExpectInstalledIn(Host('C', "CORV"));
}

// A run's lock is given up at its end, however it ends: Esc at the entry,
// Ctrl+C, No at a question, a failed archive answered No. The next one
// takes the directory.
TEST_F(InstallRun, EveryEndGivesTheLockUp) {
  MakeHostDir(Host('C', "CORV"));
  testing::WriteArchive(Host('C', "SETUP/HELP.DAT"), testing::kHelpFiles, "exit 1\n");
  for (const char* keys : {"\x1b", "\x03", "\rn", "\ryn"}) {
    SCOPED_TRACE(keys);
    Run(keys);
    dos::DirLock lock = dos::kNoLock;
    EXPECT_TRUE(dos::LockDirectory("C:\\CORV~1", lock).ok());
    dos::UnlockDirectory(lock);
  }
}

}  // namespace
}  // namespace installer
