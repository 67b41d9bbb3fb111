// The real archive program on archives whose entries could not all be
// unpacked: each is refused before anything is written, whatever the
// order of the entries, and what is on disk afterwards is what was there.
#include "distribution/nameset.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"

namespace {

using namespace disttest;

struct ClashCase {
  const char* label;
  std::vector<Entry> entries;
  const char* says;  // after "MAIN.DAT: refused "
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.label; }

class ClashTest : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ClashTest, WritesNothing) {
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    std::vector<Entry> entries = {File("GOOD.TXT", "before the clash")};
    entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
    entries.push_back(File("AFTER.TXT", "after the clash"));
    const fs::path archive = box.root / "MAIN.DAT";
    MakeSfx(archive, entries, format);
    const fs::path work = box.Dir("work");

    RunResult r = RunProgram({archive.string()}, work);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "MAIN.DAT: refused " + std::string(GetParam().says) + "\nMAIN.DAT: refused 1 of " +
                         std::to_string(entries.size()) + " entries; nothing was written\n");
    EXPECT_EQ(Names(Snapshot(work)), Names({}));
    // The archive itself is at fault, so its look says so too.
    RunResult check = RunProgram({archive.string(), "--check"}, work);
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.err.find(GetParam().says), std::string::npos) << check.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ClashTest,
    ::testing::Values(ClashCase{"a_name_twice",
                                {File("A.TXT", "first"), File("A.TXT", "second")},
                                "A.TXT: the archive holds this name twice"},
                      ClashCase{"a_name_twice_spelt_otherwise",
                                {File("SUB/A.TXT", "first"), File("./SUB//A.TXT", "second")},
                                "./SUB//A.TXT: the archive holds this name twice"},
                      ClashCase{
                          "a_directory_twice", {Dir("SUB/"), Dir("SUB")}, "SUB/: the archive holds this name twice"},
                      ClashCase{"a_file_then_a_directory",
                                {File("X", "x"), Dir("X/")},
                                "X/: the archive holds a file and a directory of this name"},
                      ClashCase{"a_directory_then_a_file",
                                {Dir("X/"), File("X", "x")},
                                "X: the archive holds a file and a directory of this name"},
                      ClashCase{"a_path_then_a_file_of_its_directory",
                                {File("X/Y", "y"), File("X", "x")},
                                "X: the archive holds a file and a directory of this name"},
                      // A file, then a path below it: the second would fail after the first is written.
                      ClashCase{"a_path_under_a_file",
                                {File("X", "x"), File("X/Y", "y")},
                                "X/Y: X is a file in this archive, so nothing can be below it"},
                      ClashCase{"a_name_twice_deep",
                                {File("A/B/X.TXT", "first"), Dir("A/B/"), File("A/B/X.TXT", "second")},
                                "A/B/X.TXT: the archive holds this name twice"},
                      ClashCase{"a_path_deep_under_a_file",
                                {File("A/B", "b"), File("A/B/C/D", "d")},
                                "A/B/C/D: A/B is a file in this archive, so nothing can be below it"}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.label); });

// Places in the current directory taken by what an entry cannot replace.
struct PlaceCase {
  const char* label;
  void (*plant)(const fs::path& work, const fs::path& outside);
  std::vector<Entry> entries;
  const char* says;  // after "MAIN.DAT: refused "
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.label; }

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, WritesNothing) {
  for (Format format : Formats()) {
    SCOPED_TRACE(FormatName(format));
    Sandbox box;
    const fs::path outside = box.Dir("outside");
    WriteFile(outside / "victim", "untouched");
    const fs::path work = box.Dir("work");
    GetParam().plant(work, outside);
    const Tree workBefore = Snapshot(work);
    const Tree outsideBefore = Snapshot(outside);
    std::vector<Entry> entries = {File("A.TXT", "a file before")};
    entries.insert(entries.end(), GetParam().entries.begin(), GetParam().entries.end());
    const fs::path archive = box.root / "MAIN.DAT";
    MakeSfx(archive, entries, format);

    RunResult r = RunProgram({archive.string()}, work);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "MAIN.DAT: refused " + std::string(GetParam().says) + "\nMAIN.DAT: refused 1 of " +
                         std::to_string(entries.size()) + " entries; nothing was written\n");
    EXPECT_TRUE(Snapshot(work) == workBefore) << Names(Snapshot(work));
    EXPECT_TRUE(Snapshot(outside) == outsideBefore) << Names(Snapshot(outside));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, PlaceTest,
    ::testing::Values(
        PlaceCase{"a_link_where_a_directory_must_be",
                  [](const fs::path& w, const fs::path& o) { fs::create_directory_symlink(o, w / "SUB"); },
                  {File("SUB/victim", "through the link")},
                  "SUB/victim: SUB is a symbolic link here, which the unpacker does not follow"},
        PlaceCase{"a_link_where_a_directory_entry_goes",
                  [](const fs::path& w, const fs::path& o) { fs::create_directory_symlink(o, w / "SUB"); },
                  {Dir("SUB/")},
                  "SUB/: SUB is a symbolic link here, which the unpacker does not follow"},
        PlaceCase{"a_link_deeper_down",
                  [](const fs::path& w, const fs::path& o) {
                    fs::create_directories(w / "SUB");
                    fs::create_directory_symlink(o, w / "SUB" / "DEEP");
                  },
                  {File("SUB/DEEP/victim", "through the link")},
                  "SUB/DEEP/victim: SUB/DEEP is a symbolic link here, which the unpacker does not follow"},
        PlaceCase{"a_file_where_a_directory_must_be",
                  [](const fs::path& w, const fs::path&) { WriteFile(w / "SUB", "a user's file"); },
                  {File("SUB/F.TXT", "f")},
                  "SUB/F.TXT: SUB is in the way here: it is not a directory"},
        PlaceCase{"a_directory_where_a_file_must_go",
                  [](const fs::path& w, const fs::path&) { fs::create_directories(w / "NAME.TXT" / "INSIDE"); },
                  {File("NAME.TXT", "a file")},
                  "NAME.TXT: NAME.TXT is in the way here: it is a directory"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.label); });

std::vector<Entry> EmptyFiles(size_t count, size_t nameLength) {
  std::vector<Entry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, nameLength - name.size(), 'F');
    entries.push_back(File(name, ""));
  }
  return entries;
}

// The bounds: as many names as a folder may hold pass; one more, or more
// bytes of names, is refused before anything is written, with the memory
// that the names take small all the same.
TEST(Bounds, TooManyNamesAreRefused) {
  Sandbox box;
  const fs::path work = box.Dir("work");
  const fs::path most = box.root / "MOST.DAT";
  MakeSfx(most, EmptyFiles(dist::kMostNames, 8), Newest());
  RunResult fits = RunProgram({most.string(), "--check"}, work);
  EXPECT_EQ(fits.code, 0) << fits.err;
  EXPECT_EQ(fits.out, "MOST.DAT: the archive is whole: 65536 entries, 0 bytes of files\n");

  struct Case {
    const char* label;
    std::vector<Entry> entries;
  };
  const Case cases[] = {{"one name too many", EmptyFiles(dist::kMostNames + 1, 8)},
                        {"2 MiB of names", EmptyFiles((dist::kMostNameBytes / 255) + 1, 255)}};
  for (const Case& c : cases) {
    const fs::path archive = box.root / "MAIN.DAT";
    MakeSfx(archive, c.entries, Format::kPlain);
    const fs::path peak = box.root / "peak";
    std::vector<std::string> argv = {archive.string()};
    if (access("/usr/bin/time", X_OK) == 0) argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak});
    RunResult r = RunProgram(argv, work);
    EXPECT_EQ(r.code, 1) << c.label;
    EXPECT_EQ(r.err,
              "MAIN.DAT: the archive is refused: it holds more than 65536 names or 2 MiB of names, far more than a "
              "distribution's folder; nothing was written\n")
        << c.label;
    EXPECT_EQ(Snapshot(work).size(), 0u) << c.label << ": entries written";
#if !defined(CORV_SANITIZED)
    if (fs::exists(peak)) {
      EXPECT_LT(PeakKb(peak), 16 * 1000) << c.label << ": peak memory in KB";
    }
#endif
  }
}

}  // namespace
