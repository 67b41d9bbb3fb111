#include "mover/engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/errors.h"
#include "mover/mainflow.h"
#include "mover/runend.h"
#include "mover/runstate.h"
#include "mover/test_output.h"

namespace mover {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // host name -> content

const std::string kBox = "\u25A0";   // code 0xFE
const std::string kTick = "\u221A";  // code 0xFB
const std::string kQuestion = "Overwrite [Y,N,R,D,A,Q,?=Help]? [Yes]";
const std::string kTitle = "Move v6.3 alpha";

// Temporary drives C: and D: (host directories ROOT/C and ROOT/D), and
// the files in them read back from the host.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DOS_HOST");
    unsetenv("windir");
    drives_ = std::make_unique<dostest::TempDrives>("C;D");
    root_ = drives_->Root();
    dostest::MakeHostDir(Host("C/SRC"));
    dostest::MakeHostDir(Host("D/DEST"));
  }
  void TearDown() override { drives_.reset(); }

  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }

  // Maps the drives afresh: letters with the fixture's options, or a
  // whole DOS_DRIVES text of host directories.
  void Remap(const std::string& letters) {
    drives_ = std::make_unique<dostest::TempDrives>(letters);
    root_ = drives_->Root();
    dostest::MakeHostDir(Host("C/SRC"));
    dostest::MakeHostDir(Host("D/DEST"));
  }
  void Map(const std::string& drivesText) {
    std::string err;
    ASSERT_TRUE(dos::InitDrives(drivesText, &err)) << err;
  }

  void Write(const std::string& relative, const std::string& content) {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    dostest::WriteHostFile(p.string(), content);
  }

  // The regular files of a host directory with their contents.
  Files FilesIn(const std::string& relative) const {
    Files found;
    for (const std::string& name : dostest::ListHostDir(Host(relative))) {
      const fs::path p = root_ / relative / name;
      if (fs::is_regular_file(fs::symlink_status(p))) found[name] = dostest::ReadHostFile(p.string());
    }
    return found;
  }

  // One whole run of the program on the command tail, with the keys; the
  // printed lines after the title line.
  Lines Travox(const std::string& tail, const std::string& keys = "") {
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput(keys);
    MainFlow(tail);
    Lines lines = testing::TakeLines();
    EXPECT_FALSE(lines.empty()) << tail;
    if (lines.empty()) return lines;
    EXPECT_EQ(lines.front(), kTitle);
    lines.erase(lines.begin());
    return lines;
  }

  std::unique_ptr<dostest::TempDrives> drives_;
  fs::path root_;
};

// The printed text as one string: a line that ran on past column 80
// wraps on the screen.
std::string Joined(const Lines& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ErrorLine(int number) {
  return "Error # " + std::to_string(number) + " .  Please report to Harrowlight immediately.";
}

// Two files, the second clashing and answered Y, exactly as they show.
TEST_F(EngineTest, TwoFilesTheSecondOverwritten) {
  Write("C/SRC/A.TXT", "a");
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "y");
  const Lines expected = {
      "",
      kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].",
      "",
      "Moving C:\\SRC\\A.TXT" + std::string(9, ' ') + "to D:\\DEST... " + kTick,
      "Moving C:\\SRC\\BB.TXT" + std::string(8, ' ') + "to D:\\DEST...",
      "",
      "BB.TXT already exists in [D:\\DEST]!",
      kQuestion + " Yes",
      "",
      "Moving C:\\SRC\\BB.TXT to D:\\DEST... [Overwriting] " + kTick,
      "Finished!",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("C/SRC"), Files{});
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", "a"}, {"BB.TXT", "new bb"}}));
}

// Enter overwrites like Y but describes nothing: the file's last line is
// the note and the tick alone. The host line stands before the header.
TEST_F(EngineTest, EnterUnderWindowsShowsTheNoteAlone) {
  setenv("DOS_HOST", "enhanced:3.10:2", 1);
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "\r");
  unsetenv("DOS_HOST");
  const Lines expected = {
      "",
      kBox + " Running Under Windows v3.1 Enhanced Mode. Virtual Machine #2",
      kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].",
      "",
      "Moving C:\\SRC\\BB.TXT" + std::string(8, ' ') + "to D:\\DEST...",
      "",
      "BB.TXT already exists in [D:\\DEST]!",
      kQuestion + " Yes",
      "[Overwriting] " + kTick,
      "Finished!",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "new bb"}}));
}

struct AnswerCase {
  const char* label;
  std::string keys;
  Files source, destination;  // what is left on the disk
};
// Printed by its label, so that a test shows as a short name.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

// Source A, BB and CC; the destination holds BB and CC already. The keys
// answer the clashes in turn; what lies where afterwards, on one drive
// and across drives.
class AnswersTest : public EngineTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswersTest, FilesWhereTheAnswersPutThem) {
  const AnswerCase& c = GetParam();
  for (const bool oneDrive : {false, true}) {
    SCOPED_TRACE(oneDrive ? "one drive" : "across drives");
    const std::string destination = oneDrive ? "C/DEST" : "D/DEST";
    fs::remove_all(root_ / "C" / "SRC");
    fs::remove_all(root_ / destination);
    Write("C/SRC/A.TXT", "new a");
    Write("C/SRC/BB.TXT", "new bb");
    Write("C/SRC/CC.TXT", "new cc");
    Write(destination + "/BB.TXT", "old bb");
    Write(destination + "/CC.TXT", "old cc");
    Travox(oneDrive ? "C:\\SRC\\*.TXT C:\\DEST" : "C:\\SRC\\*.TXT D:\\DEST", c.keys);
    EXPECT_EQ(FilesIn("C/SRC"), c.source);
    EXPECT_EQ(FilesIn(destination), c.destination);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswersTest,
    ::testing::Values(
        AnswerCase{"yes_then_no",
                   "yn",
                   {{"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "new bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"enter_then_enter", "\r\r", {}, {{"A.TXT", "new a"}, {"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}}},
        AnswerCase{"no_then_no",
                   "nN",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"delete_then_no",
                   "dn",
                   {{"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        // Always answers the later clash too, without a question.
        AnswerCase{"always", "a", {}, {{"A.TXT", "new a"}, {"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}}},
        AnswerCase{"quit",
                   "q",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"help_and_other_keys_then_yes",
                   "?x\x1b[6~yn",
                   {{"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "new bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"rename_to_a_free_name",
                   "rnew.txt\rn",
                   {{"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}, {"NEW.TXT", "new bb"}}},
        // The new name clashes too: asked again about it, and Y writes the
        // file under the new name over the file of that name.
        AnswerCase{"rename_to_a_taken_name_then_yes",
                   "rcc.txt\ryn",
                   {{"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "new bb"}}},
        AnswerCase{"rename_to_a_taken_name_then_no",
                   "rcc.txt\rnn",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        // The present name typed again settles nothing: asked again.
        AnswerCase{"rename_to_the_present_name",
                   "rbb.txt\rnn",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"rename_empty_then_skip",
                   "r\rsn",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        AnswerCase{"rename_empty_then_quit",
                   "r\rq",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}},
        // The input ends at the question: nothing more changes.
        AnswerCase{"end_of_input",
                   "",
                   {{"BB.TXT", "new bb"}, {"CC.TXT", "new cc"}},
                   {{"A.TXT", "new a"}, {"BB.TXT", "old bb"}, {"CC.TXT", "old cc"}}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

// The present name typed at the question is asked about again, and the
// lines say so; the file is never written over on that answer.
TEST_F(EngineTest, PresentNameTypedAsksAgain) {
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "rbb.txt\rn");
  const Lines expected = {
      "",
      kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].",
      "",
      "Moving C:\\SRC\\BB.TXT" + std::string(8, ' ') + "to D:\\DEST...",
      "",
      "BB.TXT already exists in [D:\\DEST]!",
      kQuestion + " Rename",
      "Enter New Name: BB.TXT",
      "Moving C:\\SRC\\BB.TXT to D:\\DEST as BB.TXT...",
      "",
      "BB.TXT already exists in [D:\\DEST]!",
      kQuestion + " No",
      "",
      "Skipping C:\\SRC\\BB.TXT... " + kTick,
      "Finished!",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "old bb"}}));
}

// A renamed file across drives is renamed in its own directory first,
// then copied under the new name.
TEST_F(EngineTest, RenameAcrossDrivesShowsAndMovesTheNewName) {
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "rnew.txt\r");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "Moving C:\\SRC\\BB.TXT to D:\\DEST as NEW.TXT... " + kTick);
  EXPECT_EQ(lines.back(), "Finished!");
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "old bb"}, {"NEW.TXT", "new bb"}}));
}

// A new name across drives that is taken in the source directory ends
// the run with error 58 before anything is copied.
TEST_F(EngineTest, RenameAcrossDrivesOntoATakenSourceName) {
  Write("C/SRC/BB.TXT", "new bb");
  Write("C/SRC/ZZ.DOC", "zz");
  Write("D/DEST/BB.TXT", "old bb");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "rzz.doc\r");
  EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(58))) << Joined(lines);
  EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "new bb"}, {"ZZ.DOC", "zz"}}));
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "old bb"}}));
}

struct OptionCase {
  const char* label;
  std::string tail;
  Lines lines;
  Files destination;
};
// Printed by its label, so that a test shows as a short name.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.label; }

class OptionsTest : public EngineTest, public ::testing::WithParamInterface<OptionCase> {};

// The options and destinations that change what is printed. Source A and
// BB; BB lies in the destination already ("old").
TEST_P(OptionsTest, LinesAndFiles) {
  const OptionCase& c = GetParam();
  Write("C/SRC/A.TXT", "a");
  Write("C/SRC/BB.TXT", "bb");
  Write("C/DEST/BB.TXT", "old");
  Write("D/DEST/BB.TXT", "old");
  EXPECT_EQ(Travox(c.tail), c.lines);
  const std::string where = c.tail.find("C:\\DEST") != std::string::npos ? "C/DEST" : "D/DEST";
  EXPECT_EQ(FilesIn(where), c.destination);
}

const std::string kPadA = std::string(9, ' ');
const std::string kPadBB = std::string(8, ' ');

INSTANTIATE_TEST_SUITE_P(
    Tails, OptionsTest,
    ::testing::Values(
        OptionCase{"overwrite_across_drives",
                   "/O C:\\SRC\\*.TXT D:\\DEST",
                   {"", kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].", "",
                    "Moving C:\\SRC\\A.TXT" + kPadA + "to D:\\DEST... " + kTick,
                    "Moving C:\\SRC\\BB.TXT" + kPadBB + "to D:\\DEST... [Overwriting] " + kTick, "Finished!"},
                   {{"A.TXT", "a"}, {"BB.TXT", "bb"}}},
        OptionCase{"overwrite_on_one_drive",
                   "/O C:\\SRC\\*.TXT C:\\DEST",
                   {"", kBox + " Moving [C:\\SRC\\*.TXT] to [C:\\DEST].", "",
                    "Moving C:\\SRC\\A.TXT" + kPadA + "to C:\\DEST... " + kTick,
                    "Moving C:\\SRC\\BB.TXT" + kPadBB + "to C:\\DEST... [Overwriting] " + kTick, "Finished!"},
                   {{"A.TXT", "a"}, {"BB.TXT", "bb"}}},
        OptionCase{"overwrite_without_names",
                   "/O /L C:\\SRC\\*.TXT D:\\DEST",
                   {"", kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].", "Finished!"},
                   {{"A.TXT", "a"}, {"BB.TXT", "bb"}}},
        OptionCase{"a_mask_without_wildcards",
                   "C:\\SRC\\A.TXT D:\\DEST",
                   {"", kBox + " Moving [C:\\SRC\\A.TXT] to [D:\\DEST].", "Finished!"},
                   {{"A.TXT", "a"}, {"BB.TXT", "old"}}},
        OptionCase{"without_names_a_clash_still_asks",
                   "-l C:\\SRC\\*.TXT C:\\DEST",
                   {"", kBox + " Moving [C:\\SRC\\*.TXT] to [C:\\DEST].", "", "BB.TXT already exists in [C:\\DEST]!",
                    kQuestion + " No"},
                   {{"A.TXT", "a"}, {"BB.TXT", "old"}}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.label); });

// D: alone is drive D's current directory; at its root the lines show
// D:\ and the files land in the root.
TEST_F(EngineTest, DriveRootAsDestination) {
  Write("C/SRC/A.TXT", "a");
  const Lines lines = Travox("C:\\SRC\\*.TXT D:");
  const Lines expected = {"", kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\].", "",
                          "Moving C:\\SRC\\A.TXT" + kPadA + "to D:\\... " + kTick, "Finished!"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("D"), (Files{{"A.TXT", "a"}}));
}

// A destination left out is the current directory, shown by that name.
TEST_F(EngineTest, CurrentDirectoryAsDestination) {
  Write("D/SRC/A.TXT", "a");
  Write("C/WORK/KEEP.TXT", "k");
  ASSERT_TRUE(dos::ChangeDir("C:\\WORK").ok());
  const Lines lines = Travox("D:\\SRC\\*.TXT");
  const Lines expected = {"", kBox + " Moving [D:\\SRC\\*.TXT] to [Current Directory].", "",
                          "Moving D:\\SRC\\A.TXT" + kPadA + "to Current Directory... " + kTick, "Finished!"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("C/WORK"), (Files{{"A.TXT", "a"}, {"KEEP.TXT", "k"}}));
}

// Hidden files are not moved; a moved file keeps its host spelling, also
// one that DOS sees through an alias, and across drives its date and time
// go with it.
TEST_F(EngineTest, HiddenFilesStaySpellingAndTimeGoAlong) {
  for (const bool oneDrive : {false, true}) {
    SCOPED_TRACE(oneDrive ? "one drive" : "across drives");
    const std::string destination = oneDrive ? "C/DEST" : "D/DEST";
    fs::remove_all(root_ / destination);
    fs::create_directories(root_ / destination);
    Write("C/SRC/.hidden", "h");
    Write("C/SRC/Mixed.Txt", "m");
    Write("C/SRC/Long File Name.text", "l");
    const time_t when = 1500000000;  // even, so that two-second steps keep it
    dostest::SetHostMtime(Host("C/SRC/Mixed.Txt"), when);
    Travox(oneDrive ? "C:\\SRC\\*.* C:\\DEST" : "C:\\SRC\\*.* D:\\DEST");
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{".hidden", "h"}}));
    EXPECT_EQ(FilesIn(destination), (Files{{"Long File Name.text", "l"}, {"Mixed.Txt", "m"}}));
    const auto stamp = fs::last_write_time(root_ / destination / "Mixed.Txt");
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
            .count(),
        when);
  }
}

// Across drives the moved files keep their exact host times, odd seconds
// and fractions of a second included, as a host's own move would.
TEST_F(EngineTest, TimesKeptToTheNanosecondAcrossDrives) {
  const std::vector<std::pair<std::string, struct timespec>> files = {
      {"A.TXT", {1500000001, 123456789}}, {"B.TXT", {1500000000, 999999999}}, {"C.TXT", {1500000003, 0}}};
  for (const auto& [name, when] : files) {
    Write("C/SRC/" + name, name);
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("C/SRC/" + name).c_str(), times, 0), 0);
  }
  EXPECT_EQ(Travox("C:\\SRC\\*.TXT D:\\DEST").back(), "Finished!");
  for (const auto& [name, when] : files) {
    struct stat st;
    ASSERT_EQ(stat(Host("D/DEST/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, when.tv_sec) << name;
    EXPECT_EQ(st.st_mtim.tv_nsec, when.tv_nsec) << name;
  }
}

// No file to move at all: only hidden ones.
TEST_F(EngineTest, OnlyHiddenFilesIsNoMatch) {
  Write("C/SRC/.hidden", "h");
  EXPECT_EQ(Travox("C:\\SRC\\*.* D:\\DEST"), Lines{"Files not found [C:\\SRC\\*.*]."});
}

// A read-only source is copied, then cannot be deleted: error 75, and
// both copies stay.
TEST_F(EngineTest, ReadOnlySourceAcrossDrives) {
  Write("C/SRC/A.TXT", "a");
  fs::permissions(root_ / "C/SRC/A.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST");
  EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(75))) << Joined(lines);
  EXPECT_EQ(FilesIn("C/SRC"), (Files{{"A.TXT", "a"}}));
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", "a"}}));
}

// A read-only source on one drive moves like any other.
TEST_F(EngineTest, ReadOnlySourceOnOneDrive) {
  Write("C/SRC/A.TXT", "a");
  dostest::MakeHostDir(Host("C/DEST"));
  fs::permissions(root_ / "C/SRC/A.TXT", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(Travox("C:\\SRC\\*.TXT C:\\DEST").back(), "Finished!");
  EXPECT_EQ(FilesIn("C/DEST"), (Files{{"A.TXT", "a"}}));
}

// A destination file that is hidden (a host dotfile, seen through its
// alias) and clashes with a moved file is never deleted: the delete does
// not find it, so the run ends with error 53 and both files stay. Across
// drives the copy's create is refused first, then the delete of what it
// left; on one drive the delete before the rename.
TEST_F(EngineTest, HiddenDestinationFileIsNeverDeleted) {
  struct Case {
    std::string tail, keys;
  };
  const std::vector<Case> cases = {
      {"C:\\SRC\\*.* D:\\DEST", "y"},
      {"/O C:\\SRC\\*.* D:\\DEST", ""},
      {"C:\\SRC\\*.* C:\\DEST", "y"},
      {"/O C:\\SRC\\*.* C:\\DEST", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail + " keys " + c.keys);
    const std::string destination = c.tail.find("C:\\DEST") != std::string::npos ? "C/DEST" : "D/DEST";
    fs::remove_all(root_ / "C/SRC");
    fs::remove_all(root_ / destination);
    Write("C/SRC/HIDDEN~1", "moved");
    Write(destination + "/.hidden", "the user's");
    const Lines lines = Travox(c.tail, c.keys);
    EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(53))) << Joined(lines);
    EXPECT_EQ(Joined(lines).find("Insufficient"), std::string::npos);
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"HIDDEN~1", "moved"}}));
    EXPECT_EQ(FilesIn(destination), (Files{{".hidden", "the user's"}}));
  }
}

// A destination that fills up: the file in hand stays at its source, no
// partial copy is left, the files before it stay moved.
TEST_F(EngineTest, FullDestination) {
  Remap("C;D,free=10000");
  Write("C/SRC/A.TXT", std::string(3000, 'a'));
  Write("C/SRC/B.TXT", std::string(20000, 'b'));
  Write("C/SRC/C.TXT", "c");
  const Lines lines = Travox("/L C:\\SRC\\*.TXT D:\\DEST");
  const Lines expected = {"", kBox + " Moving [C:\\SRC\\*.TXT] to [D:\\DEST].",
                          "Insufficient Disk Space To Complete Move.", "Aborted!"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(FilesIn("C/SRC"), (Files{{"B.TXT", std::string(20000, 'b')}, {"C.TXT", "c"}}));
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", std::string(3000, 'a')}}));
}

// A smaller file moved over a larger one fits on a nearly full drive:
// the old file, which the drive cannot hold beside the new one, goes
// first, as the new one then surely fits.
TEST_F(EngineTest, SmallerFileOverALargerOneOnANearlyFullDrive) {
  Remap("C;D,free=100");
  Write("C/SRC/A.TXT", std::string(200, 'n'));
  Write("D/DEST/A.TXT", std::string(3000, 'o'));
  EXPECT_EQ(Travox("/O C:\\SRC\\*.TXT D:\\DEST").back(), "Finished!");
  EXPECT_EQ(FilesIn("C/SRC"), Files{});
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", std::string(200, 'n')}}));
}

// Over a file on a drive that cannot hold the new one even in the old
// one's place: the old file stays whole, the source stays, and the run
// ends as on a full disk.
TEST_F(EngineTest, OverAFileThatCannotFitKeepsTheOldOne) {
  Remap("C;D,free=150");
  Write("C/SRC/A.TXT", std::string(300, 'n'));
  Write("D/DEST/A.TXT", std::string(100, 'o'));
  for (const char* tail : {"/O C:\\SRC\\*.TXT D:\\DEST", "C:\\SRC\\*.TXT D:\\DEST"}) {
    SCOPED_TRACE(tail);
    const Lines lines = Travox(tail, "y");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[lines.size() - 2], "Insufficient Disk Space To Complete Move."));
    EXPECT_EQ(lines.back(), "Aborted!");
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"A.TXT", std::string(300, 'n')}}));
    EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", std::string(100, 'o')}}));
  }
}

// The failures of the copy that end the run with an error number, each
// with what is at the destination afterwards: nothing there is deleted or
// changed. The paths are handed over as resolution would, so that the
// destination directory may be gone by then.
TEST_F(EngineTest, RefusedDestinations) {
  enum class There { kReadOnlyFile, kDirectory, kNoDirectory, kDanglingLink };
  struct Case {
    const char* what;
    There there;
    int error;
  };
  const std::vector<Case> cases = {
      {"a read-only file", There::kReadOnlyFile, 75},
      {"a directory of the name", There::kDirectory, 75},
      {"a directory gone since", There::kNoDirectory, 53},
      {"a link to nothing", There::kDanglingLink, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remap("C;D");
    Write("C/SRC/A.TXT", "new");
    Files left;
    if (c.there == There::kReadOnlyFile) {
      Write("D/DEST/A.TXT", "old");
      fs::permissions(root_ / "D/DEST/A.TXT", fs::perms::owner_write, fs::perm_options::remove);
      left = {{"A.TXT", "old"}};
    } else if (c.there == There::kDirectory) {
      Write("D/DEST/A.TXT/IN.TXT", "in");
    } else if (c.there == There::kDanglingLink) {
      fs::create_symlink(root_ / "D/NOTHING", root_ / "D/DEST/A.TXT");
    }
    ResetRunState();
    InstallCriticalHandler();
    sameDrive = 0;
    errorContext = 2;
    alwaysOverwrite = 1;
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput("");
    try {
      MoveMatchingFiles("C:\\SRC\\*.TXT", c.there == There::kNoDirectory ? "D:\\GONE" : "D:\\DEST");
    } catch (const RunEnd&) {
    }
    const std::string printed = Joined(testing::TakeLines());
    EXPECT_TRUE(EndsWith(printed, ErrorLine(c.error))) << printed;
    EXPECT_EQ(printed.find("Insufficient"), std::string::npos);
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"A.TXT", "new"}}));
    EXPECT_EQ(FilesIn("D/DEST"), left);
    if (c.there == There::kDirectory) {
      EXPECT_EQ(FilesIn("D/DEST/A.TXT"), (Files{{"IN.TXT", "in"}}));
    }
    if (c.there == There::kDanglingLink) {
      EXPECT_TRUE(fs::is_symlink(root_ / "D/DEST/A.TXT"));
    }
    EXPECT_EQ(dostest::ListHostDir(Host("D/DEST")).size(), c.there == There::kNoDirectory ? 0u : 1u);
  }
}

// Another program makes a file of the name while the copy is written
// (here a source that a thread feeds through a pipe, which makes the file
// once the copy has begun to read): a clash like any other, asked about,
// and its file never written over.
TEST_F(EngineTest, AFileMadeWhileTheCopyIsWrittenIsAskedAbout) {
  const std::string fifo = Host("C/SRC/A.TXT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::thread other([&] {
    const int out = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return;
    // A pipe's worth, then more: the second write returns only once the
    // copy reads, when its destination is already settled.
    const std::string block(1 << 16, 'n');
    bool fed = write(out, block.data(), block.size()) == static_cast<ssize_t>(block.size()) &&
               write(out, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    std::ofstream(Host("D/DEST/A.TXT"), std::ios::binary) << "theirs";
    fed = fed && write(out, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    (void)fed;
    close(out);
  });
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "n");
  other.join();
  const std::string printed = Joined(lines);
  EXPECT_NE(printed.find("A.TXT already exists in [D:\\DEST]!"), std::string::npos) << printed;
  EXPECT_EQ(lines.back(), "Finished!");
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"A.TXT", "theirs"}}));
  EXPECT_TRUE(fs::exists(fs::symlink_status(fifo)));
}

struct DriveFault {
  const char* label;
  std::string drives;  // the fixture's letters with options
  int error;
};

// Destinations that cannot be written: nothing leaves its source, and
// nothing is made at the destination.
TEST_F(EngineTest, DestinationDriveFaults) {
  const std::vector<DriveFault> cases = {
      {"write-protected", "C;D,ro", 70},
      {"not ready", "C;D", 71},
  };
  for (const DriveFault& c : cases) {
    SCOPED_TRACE(c.label);
    Remap(c.drives);
    Write("C/SRC/A.TXT", "a");
    // The paths as resolution hands them over; the drive fails only now.
    ResetRunState();
    InstallCriticalHandler();
    sameDrive = 0;
    errorContext = 2;
    if (c.error == 71) dos::testing::SetDriveNotReady(3, true);
    con::testing::Reset(con::Mode::kLines);
    con::testing::SetInput("");
    bool ended = false;
    try {
      MoveMatchingFiles("C:\\SRC\\*.TXT", "D:\\DEST");
    } catch (const RunEnd&) {
      ended = true;
    }
    dos::testing::SetDriveNotReady(3, false);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(EndsWith(Joined(testing::TakeLines()), ErrorLine(c.error)));
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"A.TXT", "a"}}));
    EXPECT_EQ(FilesIn("D/DEST"), Files{});
  }
}

// A copy whose source cannot be opened has made nothing: the file that
// lies at the destination is not the copy's to delete, and the run ends
// with the error of the open, not with a full disk. Here every handle is
// taken, so that the source cannot be opened (and the existence test
// cannot see the destination file either).
TEST_F(EngineTest, SourceThatCannotBeOpenedLeavesTheDestinationAlone) {
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  Write("D/HOLD.DAT", "h");
  std::vector<dos::Handle> held;
  for (;;) {
    dos::Handle h = 0;
    const dos::Result r = dos::Open("D:\\HOLD.DAT", dos::kOpenRead, h);
    if (!r.ok()) {
      ASSERT_EQ(r.code, dos::kTooManyOpenFiles);
      break;
    }
    held.push_back(h);
  }
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "y");
  for (dos::Handle h : held) dos::Close(h);
  EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(75))) << Joined(lines);
  EXPECT_EQ(Joined(lines).find("Insufficient"), std::string::npos);
  EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "new bb"}}));
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "old bb"}}));
}

// Two letters that reach one host directory: the same directory, as when
// the names are equal.
TEST_F(EngineTest, SameDirectoryThroughAnotherLetter) {
  Write("C/SRC/A.TXT", "a");
  fs::create_directory_symlink(root_ / "C/SRC", root_ / "D/LINK");
  Map("C=" + Host("C") + ";D=" + Host("D") + ";E=" + Host("C/SRC"));
  for (const std::string destination : {"E:\\", "D:\\LINK", "C:\\SRC\\..\\SRC"}) {
    SCOPED_TRACE(destination);
    const Lines lines = Travox("C:\\SRC\\*.TXT " + destination);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Source And Destination Directories Are The Same.");
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"A.TXT", "a"}}));
  }
}

// A destination file that is the source itself (a link to it, or the
// same file through another letter) is skipped without a question,
// whatever the options and keys: writing or deleting it would destroy
// the only copy.
TEST_F(EngineTest, DestinationThatIsTheSourceItselfIsSkipped) {
  struct Case {
    std::string tail, keys;
  };
  const std::vector<Case> cases = {
      {"C:\\SRC\\*.TXT D:\\DEST", "y"}, {"C:\\SRC\\*.TXT D:\\DEST", "d"}, {"/O C:\\SRC\\*.TXT D:\\DEST", ""},
      {"C:\\SRC\\*.TXT C:\\DEST", "y"}, {"C:\\SRC\\*.TXT C:\\DEST", "d"}, {"/O C:\\SRC\\*.TXT C:\\DEST", ""},
  };
  Write("C/SRC/BB.TXT", "only copy");
  fs::create_directories(root_ / "C/DEST");
  fs::create_symlink(root_ / "C/SRC/BB.TXT", root_ / "D/DEST/BB.TXT");
  fs::create_symlink(root_ / "C/SRC/BB.TXT", root_ / "C/DEST/BB.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail + " keys " + c.keys);
    const Lines lines = Travox(c.tail, c.keys);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Skipping C:\\SRC\\BB.TXT... ", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Finished!");
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "only copy"}}));
    EXPECT_TRUE(fs::is_symlink(root_ / "D/DEST/BB.TXT"));
    EXPECT_TRUE(fs::is_symlink(root_ / "C/DEST/BB.TXT"));
  }
}

// Another program that puts a file at a name just before the mover's
// create or rename of it there: in the mover's spelling, or in another
// case (which no host call refuses).
std::string racedName;  // the host name to race for, "" for none
bool racedInOtherCase = false;
int races = 0;

void PutTheirs(const std::string& dirHost, const std::string& name) {
  if (name != racedName) return;
  std::string theirs = name;
  if (racedInOtherCase) {
    for (char& c : theirs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::ofstream(dirHost + "/" + theirs) << "theirs";
  ++races;
  racedName.clear();  // once
}

struct RaceCase {
  const char* label;
  std::string tail, keys;
  bool otherCase;
  bool overwritten;  // theirs written over by the answer (Y, or option O)
};

// A file that takes the destination name after the mover saw it free is a
// clash like any other, found at the move: the question is asked (option
// O writes over it), never an error, and N leaves both files as they are.
TEST_F(EngineTest, AClashFoundAtTheMoveIsAsked) {
  dos::testing::SetEntryRace(&PutTheirs);
  const std::vector<RaceCase> cases = {
      {"across drives, N", "C:\\SRC\\*.TXT D:\\DEST", "n", false, false},
      {"across drives, other case, N", "C:\\SRC\\*.TXT D:\\DEST", "n", true, false},
      {"across drives, Y", "C:\\SRC\\*.TXT D:\\DEST", "y", false, true},
      {"across drives, option O", "/O C:\\SRC\\*.TXT D:\\DEST", "", false, true},
      {"across drives, other case, option O", "/O C:\\SRC\\*.TXT D:\\DEST", "", true, true},
      {"one drive, N", "C:\\SRC\\*.TXT C:\\DEST", "n", false, false},
      {"one drive, other case, N", "C:\\SRC\\*.TXT C:\\DEST", "n", true, false},
      {"one drive, Y", "C:\\SRC\\*.TXT C:\\DEST", "y", false, true},
      {"one drive, option O", "/O C:\\SRC\\*.TXT C:\\DEST", "", false, true},
      {"one drive, other case, option O", "/O C:\\SRC\\*.TXT C:\\DEST", "", true, true},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    const bool oneDrive = c.tail.find("C:\\DEST") != std::string::npos;
    const std::string destination = oneDrive ? "C/DEST" : "D/DEST";
    fs::remove_all(root_ / "C/SRC");
    fs::remove_all(root_ / destination);
    dostest::MakeHostDir(Host(destination));
    Write("C/SRC/A.TXT", "a");
    Write("C/SRC/BB.TXT", "new bb");
    Write("C/SRC/C.TXT", "c");
    racedName = "BB.TXT";
    racedInOtherCase = c.otherCase;
    races = 0;
    const Lines lines = Travox(c.tail, c.keys);
    EXPECT_EQ(races, 1);
    const std::string all = Joined(lines);
    EXPECT_EQ(all.find("Error #"), std::string::npos) << all;
    EXPECT_EQ(all.find("Insufficient"), std::string::npos) << all;
    EXPECT_EQ(lines.back(), "Finished!");
    EXPECT_EQ(all.find("BB.TXT already exists in [") != std::string::npos, c.keys != "") << all;
    const std::string theirs = c.otherCase ? "bb.txt" : "BB.TXT";
    if (c.overwritten) {
      EXPECT_EQ(FilesIn("C/SRC"), Files{});
      EXPECT_EQ(FilesIn(destination), (Files{{"A.TXT", "a"}, {"C.TXT", "c"}, {theirs, "new bb"}}));
    } else {
      EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "new bb"}}));
      EXPECT_EQ(FilesIn(destination), (Files{{"A.TXT", "a"}, {"C.TXT", "c"}, {theirs, "theirs"}}));
    }
  }
  dos::testing::SetEntryRace(nullptr);
  racedName.clear();
}

// The one exception: a new name typed for a move across drives, which a
// file of the source directory takes meanwhile, ends the run with error
// 58, as one taken before does; the rename in the source directory never
// writes over it.
TEST_F(EngineTest, ANewNameTakenInTheSourceDirectoryMeanwhileIsError58) {
  dos::testing::SetEntryRace(&PutTheirs);
  Write("C/SRC/BB.TXT", "new bb");
  Write("D/DEST/BB.TXT", "old bb");
  racedName = "NEW.TXT";
  racedInOtherCase = false;
  races = 0;
  const Lines lines = Travox("C:\\SRC\\*.TXT D:\\DEST", "rnew.txt\r");
  dos::testing::SetEntryRace(nullptr);
  EXPECT_EQ(races, 1);
  EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(58))) << Joined(lines);
  EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "new bb"}, {"NEW.TXT", "theirs"}}));
  EXPECT_EQ(FilesIn("D/DEST"), (Files{{"BB.TXT", "old bb"}}));
}

// A read-only destination file answered Y on one drive ends the run with
// error 75, as deleting it would: it stays as it was, and so does the
// source.
TEST_F(EngineTest, ReadOnlyDestinationOnOneDrive) {
  for (const std::string keys : {"y", "a"}) {
    SCOPED_TRACE(keys);
    fs::remove_all(root_ / "C/DEST");
    Write("C/SRC/BB.TXT", "new bb");
    Write("C/DEST/BB.TXT", "old bb");
    fs::permissions(root_ / "C/DEST/BB.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Lines lines = Travox("C:\\SRC\\*.TXT C:\\DEST", keys);
    EXPECT_TRUE(EndsWith(Joined(lines), ErrorLine(75))) << Joined(lines);
    EXPECT_EQ(FilesIn("C/SRC"), (Files{{"BB.TXT", "new bb"}}));
    EXPECT_EQ(FilesIn("C/DEST"), (Files{{"BB.TXT", "old bb"}}));
  }
}

}  // namespace
}  // namespace mover
