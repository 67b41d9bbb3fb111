// The real archive program, run on archives of every kind: the good ones
// unpack exactly (also in the way of a file system without unnamed files),
// the unsafe and the damaged ones are refused, and the damaged ones write
// nothing at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"
#include "distribution/entrycheck.h"
#include "distribution/unpackhere.h"

namespace {

using namespace disttest;

// What unpacking the entries must give: every file and directory with its
// bytes, mode and time; directories that only the names imply have no time
// to check (mtimeNs -1).
Tree Expected(const std::vector<Entry>& entries) {
  Tree tree;
  for (const Entry& e : entries) {
    std::string path = e.path;
    while (path.starts_with("./")) path.erase(0, 2);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || path == ".") continue;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      tree.emplace(path.substr(0, slash), Node{'d', 0755, "", -1});
    }
    const int64_t ns = int64_t(e.mtime) * 1000000000 + e.nsec;
    tree[path] = e.kind == Kind::kDir ? Node{'d', e.perm, "", ns} : Node{'f', e.perm, e.data, ns};
  }
  return tree;
}

void ExpectTree(const Tree& want, const Tree& got) {
  ASSERT_EQ(Names(want), Names(got));
  for (const auto& [name, w] : want) {
    const Node& g = got.at(name);
    EXPECT_EQ(w.perm, g.perm) << name;
    EXPECT_TRUE(w.data == g.data) << name << ": bytes differ (" << w.data.size() << " wanted, " << g.data.size()
                                  << " found)";
    if (w.mtimeNs >= 0) {
      EXPECT_EQ(w.mtimeNs, g.mtimeNs) << name;
    }
  }
}

struct GoodCase {
  const char* label;
  std::vector<Entry> entries;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.label; }

std::vector<Entry> ManyFiles(int count) {
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    entries.push_back(File(name, Content(i, static_cast<size_t>(i * 37 % 3000)), 900000000 + i));
  }
  return entries;
}

class UnpackTest : public ::testing::TestWithParam<GoodCase> {};

// Compressed, and plain as earlier builds made them.
TEST_P(UnpackTest, GivesExactlyTheEntries) {
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    const fs::path archive = box.root / "MAIN.DAT";
    MakeSfx(archive, GetParam().entries, format);
    const fs::path work = box.Dir("work");
    RunResult r = RunProgram({archive.string()}, work);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ExpectTree(Expected(GetParam().entries), Snapshot(work));
  }
}

// Where the file system has no unnamed files, each file is written under
// its temporary name and renamed into place: the same entries, and no
// temporary name left.
TEST_P(UnpackTest, TheSameUnderTemporaryNames) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, GetParam().entries, Newest());
  const fs::path work = box.Dir("work");
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  const int dir = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const mode_t mask = umask(022);
  dist::Trailer t;
  std::string err;
  EXPECT_TRUE(dist::ReadTrailer(fd, t, &err) && dist::VerifyArchive(fd, t, &err) &&
              dist::UnpackInto(fd, t, dir, "MAIN.DAT", &err, false))
      << err;
  umask(mask);
  close(dir);
  close(fd);
  ExpectTree(Expected(GetParam().entries), Snapshot(work));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, UnpackTest,
    ::testing::Values(
        GoodCase{"files",
                 {File("SETUP.EXE", "#!/bin/sh\necho setup\n", 1234567890, 0, 0755), File("README.TXT", "read me\r\n"),
                  // Larger than the reader's buffer: the data crosses several reads.
                  File("BIG.BIN", Content(1, 3 * 1024 * 1024 + 17)), File("lower.txt", "names as stored")}},
        GoodCase{"empty_file", {File("EMPTY.TXT", "")}}, GoodCase{"no_entries", {}},
        GoodCase{"dates_and_times",
                 {File("DOS1980.TXT", "a", 315532800, 0), File("ODD.TXT", "b", 1000000001, 0),
                  File("FINE.TXT", "c", 1234567890, 123456789), File("Y2107.TXT", "d", 4354819198, 999999999),
                  File("EPOCH.TXT", "e", 0, 0)}},
        GoodCase{"directories",
                 {Dir("SUB/", 1100000000, 0, 0755), Dir("SUB/DEEP/", 1200000000, 500, 0750),
                  File("SUB/DEEP/FILE.TXT", "deep"), File("IMPLIED/BY/NAME.TXT", "its directories are not entries"),
                  File("./DOT.TXT", "a leading ./ is the current directory"), Dir("./")}},
        GoodCase{"dir_entry_after_its_files",
                 {File("SUB/A.TXT", "a"), Dir("SUB/", 1300000000, 0, 0755), File("SUB/B.TXT", "b")}},
        GoodCase{"names_differing_in_case", {File("A.TXT", "upper"), File("a.txt", "lower")}},
        // Names are told apart by their directories, however deep.
        GoodCase{"one_name_in_many_dirs",
                 {File("X.TXT", "top"), File("A/X.TXT", "a"), File("B/X.TXT", "b"), File("A/B/X.TXT", "ab"),
                  File("B/A/X.TXT", "ba"), Dir("A/B/A/")}},
        GoodCase{"thousand_files", ManyFiles(1000)}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.label); });

struct BadCase {
  const char* label;
  std::vector<Entry> entries;  // "@OUT" in a path or target stands for the outside directory
  const char* refusedName;     // the name that the line on standard error must hold
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

std::string Subst(std::string s, const std::string& outside) {
  for (size_t at = s.find("@OUT"); at != std::string::npos; at = s.find("@OUT")) s.replace(at, 4, outside);
  return s;
}

class RefuseTest : public ::testing::TestWithParam<BadCase> {};

// Every entry is judged before the first file is written, so even the good
// entries before a bad one are not unpacked.
TEST_P(RefuseTest, WritesNothingAnywhere) {
  Sandbox box;
  const fs::path outside = box.Dir("outside");
  WriteFile(outside / "victim", "untouched");
  std::vector<Entry> entries = {File("GOOD.TXT", "before the bad entry")};
  for (Entry e : GetParam().entries) {
    e.path = Subst(e.path, outside.string());
    e.target = Subst(e.target, outside.string());
    entries.push_back(e);
  }
  entries.push_back(File("AFTER.TXT", "after the bad entry"));
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    const fs::path archive = box.root / "MAIN.DAT";
    MakeSfx(archive, entries, format);
    const fs::path work = box.Dir("work");
    const Tree outsideBefore = Snapshot(outside);

    RunResult r = RunProgram({archive.string()}, work);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("MAIN.DAT: refused " + Subst(GetParam().refusedName, outside.string())), std::string::npos)
        << r.err;
    EXPECT_TRUE(Printable(r.err)) << r.err;
    // The look refuses what the unpacking would: an archive it calls whole
    // unpacks.
    RunResult check = RunProgram({archive.string(), "--check"}, work);
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_NE(check.err.find("MAIN.DAT: refused " + Subst(GetParam().refusedName, outside.string())), std::string::npos)
        << check.err;
    EXPECT_EQ(Names(Snapshot(work)), Names({}));
    ExpectTree(outsideBefore, Snapshot(outside));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.root / "x")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, RefuseTest,
    ::testing::Values(
        BadCase{"dot_dot", {File("../x", "escaped")}, "../x"},
        BadCase{"dot_dot_inside", {File("SUB/../../x", "escaped")}, "SUB/../../x"},
        BadCase{"dot_dot_directory", {Dir("../x/")}, "../x"},
        BadCase{"absolute", {File("@OUT/x", "escaped")}, "@OUT/x"},
        // The classic way out: a link first, then a file through it.
        BadCase{"symbolic_link",
                {Special(Kind::kSymlink, "LINK", "@OUT"), File("LINK/victim", "through the link")},
                "LINK"},
        BadCase{"hard_link_to_outside", {Special(Kind::kHardlink, "HARD", "@OUT/victim")}, "HARD"},
        BadCase{"hard_link_inside", {Special(Kind::kHardlink, "HARD", "GOOD.TXT")}, "HARD"},
        BadCase{"device", {Special(Kind::kCharDevice, "DEV")}, "DEV"},
        BadCase{"fifo", {Special(Kind::kFifo, "PIPE")}, "PIPE"},
        BadCase{"temporary_name", {File(".corv-part.GOOD.TXT", "x")}, ".corv-part.GOOD.TXT"},
        // A directory where the file SUB/X would be written under its
        // temporary name, and one where the lock of unpackings goes.
        BadCase{"temporary_name_of_a_directory",
                {File("SUB/.corv-part.X/Y.TXT", "x"), File("SUB/X", "y")},
                "SUB/.corv-part.X/Y.TXT: a directory of its path"},
        BadCase{"lock_name_of_a_directory", {File(".corv-part.lock/Y.TXT", "x")}, ".corv-part.lock/Y.TXT: a directory"},
        BadCase{"control_characters", {File("../A\nB\x1b[2J", "x")}, "../A\\012B\\033[2J"},
        // U+009B, a terminal's CSI, in UTF-8 and as a lone byte.
        BadCase{"c1_control_in_utf8",
                {File("../A\xc2\x9b"
                      "2J",
                      "x")},
                "../A\\302\\2332J"},
        BadCase{"c1_control_byte",
                {File("../A\x9b"
                      "2J",
                      "x")},
                "../A\\2332J"},
        // One TiB of holes from a few bytes of data.
        BadCase{"sparse_file", {Sparse("HOLES.BIN", std::string(1024, 's'))}, "HOLES.BIN: it is a sparse file"},
        BadCase{"name_too_long", {File(std::string(256, 'n'), "x")}, "nnnnnnnn"},
        // Unpacked where its directories are missing, it would be refused
        // where they are, as by a second unpacking.
        BadCase{"path_too_long",
                {File(
                    [] {
                      std::string path;
                      while (path.size() <= dist::kMostPathBytes) path += std::string(250, 'd') + "/";
                      return path + "F.TXT";
                    }(),
                    "x")},
                "dddddddd"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

// A header may tell a size that its data does not fill: a sparse file's
// size without its map of holes. Made so, a few bytes would be a file of a
// GiB, all holes but its start.
TEST(Refuse, AFileThatItsDataDoesNotFill) {
  std::string tar = TarOf({File("HOLES.BIN", "abc", 1234567890, 123456789), File("AFTER.TXT", "after")});
  const std::string told = "mtime=1234567890.123456789\n";
  const size_t at = tar.find(told);
  ASSERT_NE(at, std::string::npos);
  tar.replace(at, told.size(), "GNU.sparse.size=1000000000\n");  // as long, so the record's length holds
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    const fs::path archive = box.root / "MAIN.DAT";
    WriteSfx(archive, format == Format::kPlain ? tar : Zstd(tar));
    const fs::path work = box.Dir("work");
    for (const char* option : {"", "--check"}) {
      std::vector<std::string> argv = {archive.string()};
      if (*option) argv.push_back(option);
      RunResult r = RunProgram(argv, work);
      EXPECT_EQ(r.code, 1) << option;
      EXPECT_NE(r.err.find("MAIN.DAT: refused HOLES.BIN: its data holds 3 bytes, not the 1000000000 its size tells"),
                std::string::npos)
          << option << ": " << r.err;
      EXPECT_EQ(Names(Snapshot(work)), Names({})) << option;
    }
  }
}

TEST(Refuse, AnAbsoluteNameInTmpWritesNothingThere) {
  // It can only be told when no one else has made /tmp/x.
  Sandbox box;
  if (fs::exists(fs::symlink_status("/tmp/x"))) GTEST_SKIP() << "/tmp/x exists already";
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("/tmp/x", "escaped")});
  RunResult r = RunProgram({archive.string()}, box.Dir("work"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.substr(0, 28), "MAIN.DAT: refused /tmp/x: it");
  EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/x")));
}

// Damaged archives: the line says what is wrong, nothing is written at all.
struct DamageCase {
  const char* label;
  const char* says;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

std::string Damaged(const std::string& label, std::string file, size_t stubSize) {
  const size_t archive = file.size() - dist::kTrailerSize - stubSize;
  if (label == "cut_in_the_middle") return file.substr(0, stubSize + archive / 2);
  if (label == "cut_by_one_byte") return file.substr(0, file.size() - 1);
  if (label == "one_byte_changed") {
    file[stubSize + archive / 2] ^= 0x20;
    return file;
  }
  if (label == "one_byte_longer") return file + "x";
  if (label == "size_in_trailer_changed") {
    file[file.size() - dist::kTrailerSize + 16] ^= 1;
    return file;
  }
  if (label == "nothing_appended") return file.substr(0, stubSize);
  ADD_FAILURE() << "no such damage " << label;
  return file;
}

// Also looked at and unpacked by the installed program (--unpack), which
// names the file it was given.
TEST_P(DamageTest, WritesNothingAtAll) {
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    const fs::path whole = box.root / "WHOLE.DAT";
    MakeSfx(whole, ManyFiles(50), format);
    const fs::path archive = box.root / "MAIN.DAT";
    WriteFile(archive, Damaged(GetParam().label, ReadFile(whole), fs::file_size(kSfx)));
    fs::permissions(archive, fs::perms::owner_all);
    const fs::path work = box.Dir("work");

    for (const char* option : {"", "--list", "--check", "--unpack"}) {
      std::vector<std::string> argv = {archive.string()};
      if (*option) argv.push_back(option);
      if (std::string(option) == "--unpack") argv = {kSfx, option, archive.string()};
      RunResult r = RunProgram(argv, work);
      EXPECT_EQ(r.code, 1) << option;
      EXPECT_EQ(r.out, "") << option;
      EXPECT_EQ(Lines(r.err), 1) << option << ": " << r.err;
      std::string says = GetParam().says;
      if (argv[0] == kSfx) says.replace(0, 8, "corv-sfx");
      EXPECT_NE(r.err.find(says), std::string::npos) << option << ": " << r.err;
      EXPECT_EQ(Names(Snapshot(work)), Names({})) << option;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, DamageTest,
    ::testing::Values(DamageCase{"cut_in_the_middle", "MAIN.DAT: no archive is appended to this program (or its end"},
                      DamageCase{"cut_by_one_byte", "MAIN.DAT: no archive is appended to this program (or its end"},
                      DamageCase{"one_byte_changed", "MAIN.DAT: the archive is damaged: its checksum does not match"},
                      DamageCase{"one_byte_longer", "MAIN.DAT: no archive is appended to this program (or its end"},
                      DamageCase{"size_in_trailer_changed", "MAIN.DAT: the archive is damaged: its trailer"},
                      DamageCase{"nothing_appended", "MAIN.DAT: no archive is appended to this program"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST(Damage, TheBareProgramSaysItCarriesNoArchive) {
  Sandbox box;
  RunResult r = RunProgram({kSfx}, box.Dir("work"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "corv-sfx: no archive is appended to this program (or its end is cut off)\n");
  EXPECT_EQ(Names(Snapshot(box.root / "work")), Names({}));
}

// What is already in the current directory is never a way out of it.
TEST(UnpackOver, ALinkAlreadyThereIsReplacedNotFollowed) {
  Sandbox box;
  const fs::path outside = box.Dir("outside");
  WriteFile(outside / "victim", "untouched");
  const fs::path work = box.Dir("work");
  fs::create_symlink(outside / "victim", work / "PLAIN.TXT");
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("PLAIN.TXT", "from the archive")});

  RunResult r = RunProgram({archive.string()}, work);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(outside / "victim"), "untouched");
  EXPECT_FALSE(fs::is_symlink(work / "PLAIN.TXT"));
  EXPECT_EQ(ReadFile(work / "PLAIN.TXT"), "from the archive");
}

// A killed run leaves its file under the temporary name; the next run
// writes the file again and the leftover goes.
TEST(UnpackOver, ALeftoverOfAKilledRunIsReplaced) {
  Sandbox box;
  const fs::path work = box.Dir("work");
  WriteFile(work / ".corv-part.A.TXT", "half a fi");
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("A.TXT", "a whole file")});

  RunResult r = RunProgram({archive.string()}, work);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Names(Snapshot(work)), "f A.TXT\n");
  EXPECT_EQ(ReadFile(work / "A.TXT"), "a whole file");
}

// What killed runs left under temporary names in the current directory
// goes when a whole archive is unpacked there, whatever its name; nothing
// else goes, no link is followed, and a damaged archive or a look inside
// changes nothing.
TEST(UnpackOver, LeftoversOfKilledRunsGoAndNothingElse) {
  Sandbox box;
  const fs::path outside = box.Dir("outside");
  WriteFile(outside / "victim", "untouched");
  const fs::path whole = box.root / "MAIN.DAT";
  MakeSfx(whole, {File("A.TXT", "a whole file"), File("SUB/B.TXT", "below"), Dir("EMPTY/")}, Newest());
  const fs::path damaged = box.root / "DATA.DAT";
  std::string bytes = ReadFile(whole);
  bytes[bytes.size() - dist::kTrailerSize - 10] ^= 1;
  WriteFile(damaged, bytes);
  fs::permissions(damaged, fs::perms::owner_all);

  const fs::path work = box.Dir("work");
  WriteFile(work / ".corv-part.OLD.TXT", "half of another archive's fi");
  WriteFile(work / (".corv-part." + std::string(32, 'f')), "a long name's leftover");
  fs::create_symlink(outside / "victim", work / ".corv-part.LINK");
  box.Dir("work/.corv-part.DIR");
  WriteFile(work / ".corv-part.DIR" / "INSIDE", "in a directory");
  WriteFile(work / ".corv-partial", "not the prefix");
  WriteFile(work / ".profile", "a user's own");
  // Below too, in every directory that the archive writes a file in.
  box.Dir("work/SUB");
  WriteFile(work / "SUB" / ".corv-part.OLD.TXT", "half of a file below");
  box.Dir("work/EMPTY");
  WriteFile(work / "EMPTY" / ".corv-part.KEPT", "where nothing is written");
  const Tree before = Snapshot(work);

  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {damaged.string()}, {whole.string(), "--list"}, {whole.string(), "--check"}}) {
    RunProgram(argv, work);
    EXPECT_TRUE(Snapshot(work) == before) << argv.back() << " changed the directory:\n" << Names(Snapshot(work));
  }
  RunResult r = RunProgram({whole.string()}, work);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(Snapshot(work)),
            "d .corv-part.DIR\nf .corv-part.DIR/INSIDE\nl .corv-part.LINK\nf .corv-partial\nf .profile\nf A.TXT\n"
            "d EMPTY\nf EMPTY/.corv-part.KEPT\nd SUB\nf SUB/B.TXT\n");
  EXPECT_EQ(ReadFile(outside / "victim"), "untouched");
}

// A file under the temporary prefix that a running program holds locked
// (the drive layer's copy writes one so, and so does another unpacker) is
// not a leftover: it stays, while a leftover beside it goes.
TEST(UnpackOver, AFileThatARunningProgramHoldsStays) {
  Sandbox box;
  const fs::path work = box.Dir("work");
  const fs::path held = work / ".corv-part.4242-1";
  WriteFile(held, "a copy still written");
  WriteFile(work / ".corv-part.4242-2", "a copy killed");
  const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("A.TXT", "a whole file")});

  RunResult r = RunProgram({archive.string()}, work);
  close(fd);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(Snapshot(work)), "f .corv-part.4242-1\nf A.TXT\n");
  EXPECT_EQ(ReadFile(held), "a copy still written");
}

// Killed at any moment, the archive program leaves every file under its
// real name whole; only its temporary names may hold part of a file, and a
// second run puts everything in place.
TEST(Kill, NoPartialFileUnderARealName) {
  Sandbox box;
  std::vector<Entry> entries;
  entries.reserve(40);
  for (int i = 0; i < 40; ++i) entries.push_back(File("F" + std::to_string(i) + ".BIN", Content(i, 1 << 20)));
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, entries);
  int interrupted = 0;
  for (int delayMs : {2, 5, 10, 20, 40, 80}) {
    const fs::path work = box.Dir("work" + std::to_string(delayMs));
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      execl(archive.c_str(), archive.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(static_cast<useconds_t>(delayMs * 1000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    interrupted += WIFSIGNALED(status);
    for (const auto& [name, node] : Snapshot(work)) {
      if (name.starts_with(".corv-part.")) continue;
      const int i = std::stoi(name.substr(1));
      EXPECT_TRUE(node.data == entries[static_cast<size_t>(i)].data)
          << name << " is not whole after " << delayMs << " ms";
    }
    RunResult again = RunProgram({archive.string()}, work);
    ASSERT_EQ(again.code, 0) << again.err;
    ExpectTree(Expected(entries), Snapshot(work));
  }
  if (interrupted == 0) GTEST_SKIP() << "every run ended before it was killed";
}

TEST(Look, ListShowsSizeDateAndNameAndWritesNothing) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {Dir("SUB/", 1234567890, 0, 0755), File("SUB/A.TXT", "12345", 1234567890, 500),
                    File("EMPTY.TXT", "", 315532800, 0)});
  const fs::path work = box.Dir("work");

  RunResult r = RunProgram({archive.string(), "--list"}, work, {{"TZ", "UTC"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "           0  2009-02-13 23:31:30  SUB/\n"
            "           5  2009-02-13 23:31:30  SUB/A.TXT\n"
            "           0  1980-01-01 00:00:00  EMPTY.TXT\n");
  EXPECT_EQ(Names(Snapshot(work)), Names({}));

  // The same look with the installed program at another archive file.
  RunResult other = RunProgram({kSfx, "--list", archive.string()}, work, {{"TZ", "UTC"}});
  EXPECT_EQ(other.out, r.out);
}

TEST(Look, CheckVerifiesAndCountsAndWritesNothing) {
  Sandbox box;
  const fs::path archive = box.root / "DATA.DAT";
  MakeSfx(archive, {File("A.TXT", "1234"), File("B.TXT", "567")});
  const fs::path work = box.Dir("work");

  RunResult r = RunProgram({archive.string(), "--check"}, work);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "DATA.DAT: the archive is whole: 2 entries, 7 bytes of files\n");
  EXPECT_EQ(Names(Snapshot(work)), Names({}));
}

TEST(Look, ListAndCheckNameTheEntriesThatWouldBeRefused) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("A.TXT", "a"), File("../B.TXT", "b")});
  for (const char* option : {"--list", "--check"}) {
    RunResult r = RunProgram({archive.string(), option}, box.Dir("work"));
    EXPECT_EQ(r.code, 1) << option;
    EXPECT_EQ(r.err,
              "MAIN.DAT: refused ../B.TXT: its path climbs out with \"..\"\n"
              "MAIN.DAT: refused 1 of 2 entries; nothing was written\n")
        << option;
  }
}

// A file of one TiB declared with 1024 bytes of data is neither counted as
// 1024 bytes nor unpacked.
TEST(Look, ASparseEntryIsRefusedNotCounted) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, {File("A.TXT", "a"), Sparse("HOLES.BIN", std::string(1024, 's'))}, Newest());
  for (const char* option : {"--check", "--list"}) {
    RunResult r = RunProgram({archive.string(), option}, box.Dir("work"));
    EXPECT_EQ(r.code, 1) << option;
    EXPECT_EQ(r.out.find("1024 bytes"), std::string::npos) << option << ": " << r.out;
    EXPECT_EQ(r.err,
              "MAIN.DAT: refused HOLES.BIN: it is a sparse file\n"
              "MAIN.DAT: refused 1 of 2 entries; nothing was written\n")
        << option;
  }
}

TEST(Usage, HelpAndUnknownOptions) {
  Sandbox box;
  RunResult help = RunProgram({kSfx, "--help"}, box.root);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--list"), std::string::npos);
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {kSfx, "--unpack-elsewhere"}, {kSfx, "--unpack"}, {kSfx, "--list", "A.DAT", "B.DAT"}}) {
    RunResult wrong = RunProgram(argv, box.root);
    EXPECT_EQ(wrong.code, 2) << argv.back();
    EXPECT_NE(wrong.err.find("usage:"), std::string::npos) << argv.back();
  }
}

// The installer's way: the archive renamed MAIN.EXE in the distribution
// directory, run by the command interpreter with its output to NUL, in the
// temporary directory \CORV~1 of drive C.
TEST(ThroughDoscmd, UnpacksIntoTheTemporaryDirectory) {
  const std::string doscmd = kBin + "/doscmd";
  if (access(doscmd.c_str(), X_OK) != 0) GTEST_SKIP() << "build/bin/doscmd is not built";
  Sandbox box;
  const fs::path c = box.Dir("c");
  const fs::path temp = box.Dir("c/CORV~1");
  box.Dir("c/SETUP");
  const std::vector<Entry> entries = {File("SETUP.EXE", "#!/bin/sh\n", 1234567890, 0, 0755),
                                      File("CORV.INI", "[display]\n", 1300000000, 250)};
  MakeSfx(c / "SETUP" / "MAIN.EXE", entries);

  RunResult r =
      RunProgram({doscmd, "/c", "C:\\SETUP\\MAIN.EXE", ">", "NUL"}, temp, {{"DOS_DRIVES", "C=" + c.string()}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectTree(Expected(entries), Snapshot(temp));
}

// A leftover temporary file of a killed run is a hidden file to the mover:
// moving \CORV~1\*.* leaves it where it is.
TEST(ThroughDoscmd, TheMoverLeavesATemporaryFileAlone) {
  const std::string doscmd = kBin + "/doscmd";
  const std::string travox = kBin + "/travox";
  if (access(doscmd.c_str(), X_OK) != 0 || access(travox.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "build/bin/doscmd or build/bin/travox is not built";
  }
  Sandbox box;
  const fs::path c = box.Dir("c");
  const fs::path temp = box.Dir("c/CORV~1");
  box.Dir("c/CORV");
  fs::copy_file(travox, c / "TRAVOX");
  WriteFile(temp / "A.TXT", "whole");
  WriteFile(temp / ".corv-part.B.TXT", "half");

  RunResult r = RunProgram({doscmd, "/c", "C:\\TRAVOX", "\\CORV~1\\*.*", "C:\\CORV", ">", "NUL"}, c,
                           {{"DOS_DRIVES", "C=" + c.string()}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Names(Snapshot(c / "CORV")), "f A.TXT\n");
  EXPECT_EQ(Names(Snapshot(temp)), "f .corv-part.B.TXT\n");
}

#if !defined(CORV_SANITIZED)
// The archive is read a buffer at a time: a large one needs no more memory
// than a small one. Measured by /usr/bin/time, which starts the program
// from a small process of its own (a child of this large test process
// would count the test's pages as its own).
// The compressed one has the largest window allowed (8 MiB) and matches
// as far back as that.
TEST(Memory, StaysSmallWhateverTheArchiveSize) {
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/time (Debian package time)";
  std::vector<Entry> entries;
  entries.reserve(6);
  for (int i = 0; i < 6; ++i) {
    std::string data;
    for (int k = 0; k < 8; ++k) data += Content(i, size_t{1} << 20);
    entries.push_back(File("BIG" + std::to_string(i) + ".BIN", data));
  }
  const std::string tar = TarOf(entries);
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    const fs::path archive = box.root / "MAIN.DAT";
    WriteSfx(archive, format == Format::kPlain ? tar : Zstd(tar, 3, 23));
    const fs::path peak = box.root / "peak";
    RunResult r = RunProgram({"/usr/bin/time", "-f", "%M", "-o", peak.string(), archive.string()}, box.Dir("work"));
    ASSERT_EQ(r.code, 0) << r.err;
    ExpectTree(Expected(entries), Snapshot(box.root / "work"));
    EXPECT_LT(PeakKb(peak), 16 * 1000) << "peak resident memory in KB for 48 MiB of files";
  }
}
#endif

}  // namespace
