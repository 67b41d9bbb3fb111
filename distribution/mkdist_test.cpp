// The real corv-mkdist: a distribution built from the sample unpacks to
// exactly its source folders, and every source that could not install is
// refused with DEST left absent.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"
#include "distribution/mkdist_testing.h"

namespace {

using namespace disttest;

// Checks the whole way from source to unpacked files: the names in DEST, then each archive's
// contents, then the files that are copied as they are.
TEST(Mkdist, TheSampleUnpacksToExactlyItsFolders) {
  Sandbox box;
  const fs::path dest = box.root / "dist";
  RunResult r = Mkdist(SharedPrograms().mkdist, kSampleDir, dest);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The names are in byte order, so the upper-case ones come before doscmd and install.
  EXPECT_EQ(Names(Snapshot(dest)),
            "f DATA.DAT\nf DISPLAY.DAT\nf FILE_ID.DIZ\nf HELP.DAT\nf MAIN.DAT\nf READ.ME\nf TRAVOX\nf doscmd\n"
            "f install\n");

  for (const char* archive : {"MAIN", "DATA", "DISPLAY", "HELP"}) {
    const fs::path dat = dest / (std::string(archive) + ".DAT");
    EXPECT_EQ(access(dat.c_str(), X_OK), 0) << dat;
    // Each archive gets a directory of its own, so a file unpacked from one cannot hide that it is
    // missing from another.
    const fs::path work = box.Dir(std::string("unpacked/") + archive);
    RunResult u = RunProgram({dat.string()}, work);
    ASSERT_EQ(u.code, 0) << archive << ": " << u.err;
    const Tree want = ExpectedFolder(fs::path(kSampleDir) / archive);
    const Tree got = Snapshot(work);
    // The names must match before the loop runs, since got.at would throw for a name that was not
    // unpacked.
    ASSERT_EQ(Names(want), Names(got)) << archive;
    for (const auto& [name, node] : want) EXPECT_TRUE(node == got.at(name)) << archive << "/" << name;
  }
  for (const char* text : {"READ.ME", "FILE_ID.DIZ"}) {
    const Tree src = Snapshot(kSampleDir);
    const Tree out = Snapshot(dest);
    EXPECT_EQ(src.at(text).data, out.at(text).data) << text;
    // The times are compared in nanoseconds, so a copy that kept only whole seconds would fail for
    // a source time with a fraction.
    EXPECT_EQ(src.at(text).mtimeNs, out.at(text).mtimeNs) << text;
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two whole binaries.
  EXPECT_TRUE(ReadFile(dest / "TRAVOX") == ReadFile(kBin + "/travox"));
  EXPECT_TRUE(ReadFile(dest / "doscmd") == ReadFile(kBin + "/doscmd"));
  EXPECT_EQ(ReadFile(dest / "install"), kStandIn);
  EXPECT_EQ(access((dest / "TRAVOX").c_str(), X_OK), 0);
}

// The second run has to accept the first run's output as a distribution, so this also checks that
// the builder recognises what it builds.
TEST(Mkdist, AnEarlierBuildIsReplaced) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeSource(src);
  const fs::path dest = box.root / "dist";
  ASSERT_EQ(Mkdist(SharedPrograms().mkdist, src, dest).code, 0);
  // The changed text tells the second build from the first.
  WriteFile(src / "READ.ME", "read me again\n");

  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(dest / "READ.ME"), "read me again\n");
  // Neither the build directory nor the replaced one may remain beside dest; a leftover would show
  // as a name with .dist in it.
  EXPECT_EQ(Names(Snapshot(box.root)).find(".dist"), std::string::npos) << Names(Snapshot(box.root));
}

TEST(Mkdist, ADestHoldingOtherFilesIsLeftAsItIs) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeSource(src);
  const fs::path dest = box.Dir("dist");
  // NOTES.TXT is foreign to a distribution while READ.ME is one of its names, so the message must
  // pick out the first, and the second must keep its contents.
  WriteFile(dest / "NOTES.TXT", "mine");
  WriteFile(dest / "READ.ME", "mine too");

  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("dist: exists and holds NOTES.TXT, which is not part of a distribution"), std::string::npos)
      << r.err;
  EXPECT_EQ(Names(Snapshot(dest)), "f NOTES.TXT\nf READ.ME\n");
  EXPECT_EQ(ReadFile(dest / "READ.ME"), "mine too");
  EXPECT_EQ(Names(Snapshot(box.root)).find(".dist"), std::string::npos) << Names(Snapshot(box.root));
}

// One way to make a good source unfit, with the start of the message it must cause.
struct Refusal {
  // Becomes the last part of the test's name, where gtest takes only letters, digits and
  // underscores.
  const char* label;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  void (*spoil)(const fs::path& src);
  const char* says;  // after "corv-mkdist: SOURCE/"
};

// gtest finds this by argument lookup and prints the label; without it a failure would show the
// struct as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, NamesTheFileAndMakesNoDest) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeSource(src);
  // The source is good up to here, so the refusal can only come from this one change.
  GetParam().spoil(src);
  // Taken after the spoiling, which may itself put files beside src, as link_to_a_file_elsewhere
  // does.
  const Tree before = Snapshot(box.root);
  const fs::path dest = box.root / "dist";

  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("corv-mkdist: " + src.string() + "/" + GetParam().says), std::string::npos) << r.err;
  EXPECT_TRUE(Printable(r.err)) << r.err;
  // Comparing the whole sandbox shows that neither dest nor a hidden build directory was left.
  EXPECT_EQ(Names(Snapshot(box.root)), Names(before));
}

// Several cases lean on the files of MakeSource: a.dat is the twin of DATA/A.DAT, and
// DATA/setup.exe clashes with MAIN/SETUP.EXE, because both folders install to the same place. The
// length cases go one over the limit: LONGNAME1 has nine characters and TEXT has four.
INSTANTIATE_TEST_SUITE_P(
    Sources, RefusalTest,
    ::testing::Values(
        Refusal{"long_name", [](const fs::path& s) { WriteFile(s / "MAIN" / "LONGNAME1.TXT", "x"); },
                "MAIN/LONGNAME1.TXT: not a valid 8.3 name"},
        Refusal{"long_extension", [](const fs::path& s) { WriteFile(s / "HELP" / "A.TEXT", "x"); },
                "HELP/A.TEXT: not a valid 8.3 name"},
        Refusal{"two_dots", [](const fs::path& s) { WriteFile(s / "DATA" / "A.B.C", "x"); },
                "DATA/A.B.C: not a valid 8.3 name"},
        Refusal{"blank", [](const fs::path& s) { WriteFile(s / "DATA" / "A B.TXT", "x"); },
                "DATA/A B.TXT: not a valid 8.3 name"},
        Refusal{"leading_dot", [](const fs::path& s) { WriteFile(s / "HELP" / ".keep", ""); },
                "HELP/.keep: not a valid 8.3 name"},
        Refusal{"subdirectory", [](const fs::path& s) { fs::create_directories(s / "DISPLAY" / "SUB"); },
                "DISPLAY/SUB: a subdirectory in an archive folder"},
        Refusal{"fifo", [](const fs::path& s) { mkfifo((s / "DATA" / "PIPE").c_str(), 0644); },
                "DATA/PIPE: not a regular file"},
        Refusal{"case_twins", [](const fs::path& s) { WriteFile(s / "DATA" / "a.dat", "x"); },
                "DATA/a.dat: the same DOS name as A.DAT"},
        Refusal{"main_and_data_clash", [](const fs::path& s) { WriteFile(s / "DATA" / "setup.exe", "x"); },
                "DATA/setup.exe: installs to the same name as"},
        Refusal{"a_text_in_main", [](const fs::path& s) { WriteFile(s / "MAIN" / "READ.ME", "x"); },
                "MAIN/READ.ME: installs to the same name as"},
        Refusal{"file_named_as_a_target_dir", [](const fs::path& s) { WriteFile(s / "MAIN" / "HELP", "x"); },
                "MAIN/HELP: installs to the same name as the directory HELP"},
        // A link would ship a file from elsewhere.
        Refusal{"link_to_a_file_elsewhere",
                [](const fs::path& s) {
                  // The target lies beside src, so following the link would take in a file that
                  // the source does not hold.
                  WriteFile(s.parent_path() / "secret", "not for shipping");
                  fs::create_symlink(s.parent_path() / "secret", s / "MAIN" / "LEAK.TXT");
                },
                "MAIN/LEAK.TXT: a symbolic link (a distribution takes only the files that SOURCE itself holds)"},
        Refusal{"link_for_a_folder",
                [](const fs::path& s) {
                  // The real folder goes first to free its name. The new link points inside the
                  // source, so it is refused for being a link and not for where it leads.
                  fs::remove_all(s / "DATA");
                  fs::create_directory_symlink(s / "MAIN", s / "DATA");
                },
                "DATA: a symbolic link"},
        Refusal{"link_for_a_text",
                [](const fs::path& s) {
                  fs::remove(s / "READ.ME");
                  fs::create_symlink(s / "FILE_ID.DIZ", s / "READ.ME");
                },
                "READ.ME: a symbolic link"},
        Refusal{"escape_in_a_name", [](const fs::path& s) { WriteFile(s / "MAIN" / "A\x1b[2J", "x"); },
                "MAIN/A\\033[2J: not a valid 8.3 name"},
        Refusal{"c1_control_in_a_name",
                [](const fs::path& s) {
                  // The literal is split after \x9b because a hex escape takes in every hex digit
                  // that follows, and the 2 is one. The message must show both bytes in octal, c2
                  // as 302 and 9b as 233.
                  WriteFile(s / "MAIN" /
                                "A\xc2\x9b"
                                "2J",
                            "x");
                },
                "MAIN/A\\302\\2332J: not a valid 8.3 name"},
        Refusal{"missing_folder", [](const fs::path& s) { fs::remove_all(s / "HELP"); }, "HELP: missing folder"},
        Refusal{"folder_is_a_file",
                [](const fs::path& s) {
                  // A plain file under the folder's name must be reported like a folder that is
                  // not there.
                  fs::remove_all(s / "DISPLAY");
                  WriteFile(s / "DISPLAY", "x");
                },
                "DISPLAY: missing folder"},
        Refusal{"missing_read_me", [](const fs::path& s) { fs::remove(s / "READ.ME"); }, "READ.ME: missing text file"},
        Refusal{"missing_file_id", [](const fs::path& s) { fs::remove(s / "FILE_ID.DIZ"); },
                "FILE_ID.DIZ: missing text file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

TEST(Mkdist, EveryLinkIsNamed) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeSource(src);
  // One link is absolute and leads outside, the other is relative and stays within the source;
  // both must be refused.
  fs::create_symlink("/etc/hostname", src / "MAIN" / "ONE.TXT");
  fs::create_symlink("../DATA/A.DAT", src / "HELP" / "TWO.TXT");
  RunResult r = Mkdist(SharedPrograms().mkdist, src, box.root / "dist");
  EXPECT_EQ(r.code, 1);
  const std::string link = ": a symbolic link (a distribution takes only the files that SOURCE itself holds)\n";
  // The whole of stderr is compared, so the order of the folders counts and no further line may
  // appear.
  EXPECT_EQ(r.err, "corv-mkdist: " + src.string() + "/MAIN/ONE.TXT" + link + "corv-mkdist: " + src.string() +
                       "/HELP/TWO.TXT" + link + "corv-mkdist: no distribution was built\n");
  EXPECT_FALSE(fs::exists(box.root / "dist"));
}

TEST(Mkdist, AMissingProgramIsNamed) {
  Sandbox box;
  // This test removes a program, so it lays out its own set; SharedPrograms is used by the other
  // tests.
  LayPrograms(box.root / "bin", box.root / "bin");
  fs::remove(box.root / "bin" / "doscmd");
  const fs::path src = box.root / "src";
  MakeSource(src);

  RunResult r = Mkdist(box.root / "bin" / "corv-mkdist", src, box.root / "dist");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("corv-mkdist: doscmd: cannot find the command interpreter (looked in "), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(box.root / "dist"));
}

// A failure after the building has begun takes the half-made directory
// away again: here the archive program found already carries an archive.
TEST(Mkdist, AFailureInTheMiddleLeavesNothingBehind) {
  Sandbox box;
  LayPrograms(box.root / "bin", box.root / "bin");
  MakeSfx(box.root / "bin" / "corv-sfx.new", {File("A.TXT", "a")});
  fs::rename(box.root / "bin" / "corv-sfx.new", box.root / "bin" / "corv-sfx");
  const fs::path src = box.root / "src";
  MakeSource(src);
  // dest gets an empty directory to itself, so anything found there afterwards was left by the
  // failed build.
  const fs::path out = box.Dir("out");

  RunResult r = Mkdist(box.root / "bin" / "corv-mkdist", src, out / "dist");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("corv-sfx: already carries an archive"), std::string::npos) << r.err;
  // Names({}) is the listing of an empty tree: dest is absent and the hidden directory is gone
  // too.
  EXPECT_EQ(Names(Snapshot(out)), Names({}));
}

// In an installed tree the installer lies under libexec, and the bin
// directory beside corv-mkdist may hold the system's install(1).
TEST(Mkdist, AnInstalledTreeTakesTheInstallerFromLibexec) {
  Sandbox box;
  const fs::path prefix = box.root / "usr";
  LayPrograms(prefix / "bin", prefix / "libexec" / "corvaline");
  fs::rename(prefix / "bin" / "corv-sfx", prefix / "libexec" / "corvaline" / "corv-sfx");
  WriteFile(prefix / "bin" / "install", "#!/bin/sh\necho the system install\n");
  // The decoy is executable, so it cannot be passed over merely for lacking that permission.
  fs::permissions(prefix / "bin" / "install", fs::perms::owner_all);
  const fs::path src = box.root / "src";
  MakeSource(src);

  RunResult r = Mkdist(prefix / "bin" / "corv-mkdist", src, box.root / "dist");
  ASSERT_EQ(r.code, 0) << r.err;
  // Only the contents tell the two installers apart, as both are called install.
  EXPECT_EQ(ReadFile(box.root / "dist" / "install"), kStandIn);
  // The archive program came from libexec as well, and a checked archive shows that the right one
  // was found and works.
  EXPECT_EQ(RunProgram({(box.root / "dist" / "MAIN.DAT").string(), "--check"}, box.root).code, 0);
}

TEST(Mkdist, HelpAndWrongUse) {
  Sandbox box;
  RunResult help = RunProgram({SharedPrograms().mkdist.string(), "--help"}, box.root);
  EXPECT_EQ(help.code, 0);
  // rfind from position 0 can match only at the start, so this asks whether the output begins with
  // the usage line.
  EXPECT_EQ(help.out.rfind("usage: corv-mkdist [--level N] SOURCE DEST\n", 0), 0u) << help.out;
  RunResult wrong = RunProgram({SharedPrograms().mkdist.string(), "only-one"}, box.root);
  EXPECT_EQ(wrong.code, 2);
  // The usage text for wrong use belongs on stderr, which leaves stdout empty.
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
