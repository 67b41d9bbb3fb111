// corv-mkdist never deletes what is not its own: a DEST that is not a
// distribution as it builds one, or that changes while it builds, is left
// as it is, and of the hidden build directories beside DEST only those of
// killed runs go.
#include "distribution/deststate.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "distribution/dist_testing.h"
#include "distribution/mkdist_testing.h"

namespace {

using namespace disttest;

// A distribution built by corv-mkdist from a small source.
void BuildInto(const fs::path& dest) {
  // The source stands beside dest and is removed again, so the caller's sandbox holds the
  // distribution alone and no second source that could confuse a snapshot of the root.
  const fs::path src = dest.parent_path() / "first-source";
  MakeSource(src);
  ASSERT_EQ(Mkdist(SharedPrograms().mkdist, src, dest).code, 0);
  fs::remove_all(src);
}

// Looks only at the names directly in dir and matches anywhere in them, so both
// .dist.corv-mkdist-AAAAAA and the same name with .old behind it count, whichever DEST they belong
// to.
bool AnyHiddenBuild(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().find(".corv-mkdist-") != std::string::npos) return true;
  }
  return false;
}

struct DestCase {
  // Becomes part of the test's name, for which gtest takes only letters, digits and underscores,
  // and which must be unique in the suite.
  const char* label;
  void (*make)(const fs::path& dest);
  const char* says;  // after "corv-mkdist: DEST"
};

// gtest finds this by argument-dependent lookup; without it a failure would show the struct's raw
// bytes, which are pointers and say nothing to a reader.
void PrintTo(const DestCase& c, std::ostream* os) { *os << c.label; }

class DestTest : public ::testing::TestWithParam<DestCase> {};

// The source is a good one in each case, so the refusal can come only from the state of DEST that
// make has set up.
TEST_P(DestTest, IsLeftAsItIs) {
  Sandbox box;
  const fs::path dest = box.root / "dist";
  GetParam().make(dest);
  const fs::path src = box.root / "src";
  MakeSource(src);
  WriteFile(src / "READ.ME", "a newer text\n");
  // Holds modes and modification times to the nanosecond besides the bytes, so even a file
  // rewritten with the same content would show as a difference.
  const Tree before = Snapshot(dest);

  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  EXPECT_EQ(r.code, 1);
  // Finding the text at position 0 means that the message starts with it. A case may thus give
  // only the beginning, as ": exists but lacks MAIN.DAT" does for the longer sentence.
  EXPECT_EQ(r.err.rfind("corv-mkdist: " + dest.string() + GetParam().says, 0), 0u) << r.err;
  EXPECT_TRUE(Snapshot(dest) == before) << Names(Snapshot(dest));
  EXPECT_FALSE(AnyHiddenBuild(box.root)) << Names(Snapshot(box.root));
}

INSTANTIATE_TEST_SUITE_P(
    Dests, DestTest,
    ::testing::Values(
        DestCase{"only_a_users_read_me",
                 [](const fs::path& d) {
                   fs::create_directories(d);
                   WriteFile(d / "READ.ME", "mine");
                 },
                 ": exists but lacks MAIN.DAT, so it is not a distribution that corv-mkdist built; it is left as it "
                 "is (remove it, or choose another DEST)"},
        DestCase{"a_users_own_programs",
                 [](const fs::path& d) {
                   fs::create_directories(d);
                   for (const char* name : {"install", "doscmd", "TRAVOX"}) WriteFile(d / name, "#!/bin/sh\n");
                 },
                 ": exists but lacks MAIN.DAT"},
        DestCase{"an_empty_directory", [](const fs::path& d) { fs::create_directories(d); },
                 ": exists but lacks MAIN.DAT"},
        DestCase{"a_distribution_and_a_file_more",
                 [](const fs::path& d) {
                   BuildInto(d);
                   WriteFile(d / "NOTES.TXT", "mine");
                 },
                 ": exists and holds NOTES.TXT, which is not part of a distribution"},
        DestCase{"a_distribution_lacking_an_archive",
                 [](const fs::path& d) {
                   BuildInto(d);
                   fs::remove(d / "HELP.DAT");
                 },
                 ": exists but lacks HELP.DAT"},
        DestCase{"a_distribution_with_a_damaged_archive",
                 [](const fs::path& d) {
                   BuildInto(d);
                   std::string bytes = ReadFile(d / "DATA.DAT");
                   // Flips one bit and keeps the size, so the damage can be noticed only by
                   // looking at the content. The archive must have at least 100 bytes, or the
                   // index wraps around.
                   bytes[bytes.size() - 100] ^= 1;
                   WriteFile(d / "DATA.DAT", bytes);
                 },
                 ": exists but its DATA.DAT is not a whole archive"},
        DestCase{"a_distribution_with_a_link",
                 [](const fs::path& d) {
                   BuildInto(d);
                   WriteFile(d.parent_path() / "mine", "a user's text");
                   // The name must be free before the link is made, as create_symlink throws on an
                   // existing one. The link leads to a readable regular file, so a check that
                   // follows links would not notice it.
                   fs::remove(d / "READ.ME");
                   fs::create_symlink(d.parent_path() / "mine", d / "READ.ME");
                 },
                 ": exists and holds READ.ME, which is not part of a distribution"},
        DestCase{"a_link_to_a_distribution",
                 [](const fs::path& d) {
                   BuildInto(d.parent_path() / "real");
                   // What the link leads to is a whole distribution, so DEST is refused for being
                   // a link and for nothing else.
                   fs::create_directory_symlink(d.parent_path() / "real", d);
                 },
                 ": exists and is not a directory"}),
    [](const ::testing::TestParamInfo<DestCase>& info) { return std::string(info.param.label); });

// The counterpart of the cases above: a DEST that is a whole distribution does give way, and
// neither the new build's directory nor one for the old files stays beside it.
TEST(Dest, AWholeDistributionIsReplaced) {
  Sandbox box;
  const fs::path dest = box.root / "dist";
  BuildInto(dest);
  const fs::path src = box.root / "src";
  MakeSource(src);
  WriteFile(src / "READ.ME", "a newer text\n");
  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(dest / "READ.ME"), "a newer text\n");
  EXPECT_FALSE(AnyHiddenBuild(box.root)) << Names(Snapshot(box.root));
}

// A build that runs a while: a folder of some megabytes at level 19.
void MakeLargeSource(const fs::path& src) {
  MakeSource(src);
  for (int i = 0; i < 4; ++i) {
    std::string data;
    // Each round adds two blocks of 64 KiB, so a file has 16 * 128 KiB = 2 MiB and the four
    // together 8 MiB.
    for (int k = 0; k < 16; ++k) data += Content(i * 100 + k % 5, 1 << 16) + Content(k, 1 << 16);
    WriteFile(src / "DATA" / ("BIG" + std::to_string(i) + ".BIN"), data);
  }
}

// Starts corv-mkdist SOURCE DEST in the background.
pid_t StartMkdist(const fs::path& src, const fs::path& dest) {
  // Laid out here, not in the child, which ends without removing anything.
  const std::string mkdist = SharedPrograms().mkdist.string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // Only standard output is silenced. Standard error is inherited, so a caller can catch the
    // messages by redirecting its own descriptor 2 around this call.
    dup2(null, 1);
    execl(mkdist.c_str(), "corv-mkdist", src.c_str(), dest.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit keeps the child from running the test program's exit
    // handlers and from flushing its copied buffers a second time.
    _exit(127);
  }
  return pid;
}

// A change made to DEST while the build runs (seen by its hidden
// directory's appearing) is kept, and the build fails saying so.
TEST(Dest, AChangeWhileTheBuildRunsIsKept) {
  struct Case {
    const char* label;
    void (*change)(const fs::path& dest);
  };
  const Case cases[] = {
      {"a file written into it", [](const fs::path& d) { WriteFile(d / "NOTES.TXT", "written meanwhile"); }},
      {"one of its files rewritten", [](const fs::path& d) { WriteFile(d / "READ.ME", "edited meanwhile"); }},
      {"one of its files removed", [](const fs::path& d) { fs::remove(d / "READ.ME"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const fs::path dest = box.root / "dist";
    BuildInto(dest);
    const fs::path src = box.root / "src";
    MakeLargeSource(src);
    char errName[] = "/tmp/corv-mkdist-err-XXXXXX";
    const int errFd = mkstemp(errName);
    // The child takes over descriptor 2 as it is at the fork, so it points to the file just for
    // the start and is then put back for gtest's own messages.
    const int saved = dup(2);
    dup2(errFd, 2);
    const pid_t pid = StartMkdist(src, dest);
    dup2(saved, 2);
    close(saved);
    // Looking every 200 microseconds puts the change early in the build; the deadline ends the
    // wait if no hidden directory is ever seen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!AnyHiddenBuild(box.root) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int status = 0;
    // With WNOHANG, 0 means that the child still runs. If it has ended, this call has already
    // reaped it, and a second waitpid would have no child to wait for.
    const bool stillRunning = waitpid(pid, &status, WNOHANG) == 0;
    c.change(dest);
    // Taken after the change but before the build's end: this is the state that must survive, not
    // the one that BuildInto left.
    const Tree changed = Snapshot(dest);
    if (stillRunning) waitpid(pid, &status, 0);
    // On either path the child has ended by now, so the file holds all that it wrote.
    const std::string err = ReadFile(errName);
    close(errFd);
    unlink(errName);
    // Skipping returns from the whole test, later cases included, which is why the descriptor and
    // the file are cleaned up first.
    if (!stillRunning) GTEST_SKIP() << "the build ended before DEST could be changed";
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(err, "corv-mkdist: " + dest.string() +
                       ": changed while the distribution was built; it is left as it is\n"
                       "corv-mkdist: no distribution was built\n");
    EXPECT_TRUE(Snapshot(dest) == changed) << Names(Snapshot(dest));
    EXPECT_FALSE(AnyHiddenBuild(box.root)) << Names(Snapshot(box.root));
  }
}

// What killed runs left beside DEST goes with the next run; a directory
// that a running build holds, or that holds anything but a distribution's
// files, stays.
TEST(KilledBuilds, AreRemovedByTheNextRun) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeSource(src);
  const fs::path dest = box.root / "dist";
  // A hidden directory under each of the two forms of name. MAIN.DAT is no whole archive, so the
  // removal cannot depend on finding complete files.
  for (const char* name : {".dist.corv-mkdist-AAAAAA", ".dist.corv-mkdist-BBBBBB.old"}) {
    box.Dir(name);
    WriteFile(box.root / name / "MAIN.DAT", "half an archi");
    WriteFile(box.root / name / "READ.ME", "read me\n");
  }
  // Holds nothing, as after a kill before the first file was written; it has to go too.
  box.Dir(".dist.corv-mkdist-EMPTY1");
  box.Dir(".dist.corv-mkdist-MINE00");
  WriteFile(box.root / ".dist.corv-mkdist-MINE00" / "NOTES.TXT", "a user's file");
  box.Dir(".other.corv-mkdist-CCCCCC");  // another DEST's
  // One that a running build holds.
  const fs::path held = box.Dir(".dist.corv-mkdist-HELD00");
  // By name and content this could be a killed run's directory; only the lock taken below tells it
  // apart.
  WriteFile(held / "MAIN.DAT", "being written");
  // The child reports through this pipe that it has the lock. Without it corv-mkdist might look at
  // the directory before the lock is there.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    // The lock lasts as long as the descriptor stays open, so the child sleeps until it is killed.
    pause();
    _exit(0);
  }
  char ch;
  ASSERT_EQ(read(ready[0], &ch, 1), 1);

  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  // The holder is ended and reaped before the first assertion on the result, since a failing
  // ASSERT returns at once and would leave it sleeping.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Names(Snapshot(box.root)).find("AAAAAA"), std::string::npos);
  EXPECT_EQ(Names(Snapshot(box.root)).find("BBBBBB"), std::string::npos);
  EXPECT_EQ(Names(Snapshot(box.root)).find("EMPTY1"), std::string::npos);
  EXPECT_EQ(ReadFile(box.root / ".dist.corv-mkdist-MINE00" / "NOTES.TXT"), "a user's file");
  EXPECT_EQ(ReadFile(held / "MAIN.DAT"), "being written");
  EXPECT_TRUE(fs::exists(box.root / ".other.corv-mkdist-CCCCCC"));
}

// Real kills at moments spread over a build: the next whole run leaves no
// hidden directory behind.
TEST(KilledBuilds, LeaveNothingAfterTheNextRun) {
  Sandbox box;
  const fs::path src = box.root / "src";
  MakeLargeSource(src);
  const fs::path dest = box.root / "dist";
  int killed = 0;
  // Each run starts on what the earlier ones left behind, so leavings of several kills may have to
  // be dealt with together.
  for (int delayMs : {5, 20, 50, 100, 200, 400}) {
    const pid_t pid = StartMkdist(src, dest);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Counts only the builds that the signal really ended. One that finished earlier stays a
    // zombie until waitpid, so its pid cannot have passed to another process.
    killed += WIFSIGNALED(status);
  }
  RunResult r = Mkdist(SharedPrograms().mkdist, src, dest);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(AnyHiddenBuild(box.root)) << Names(Snapshot(box.root));
  // The archive is itself a program; its own check shows that the last build is whole despite the
  // kills before it.
  EXPECT_EQ(RunProgram({(dest / "DATA.DAT").string(), "--check"}, box.root).code, 0);
  // Comes last so that the checks above are made in any case; without one real kill they show
  // nothing about killed runs.
  if (killed == 0) GTEST_SKIP() << "every build ended before it was killed";
}

}  // namespace
