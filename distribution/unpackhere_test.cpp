// Two unpackings in one directory at once: the second waits for the
// first, and both end whole, whether the files are written unnamed or under
// temporary names.
#include "distribution/unpackhere.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"

namespace {

using namespace disttest;

// A directory's files one after another, as a tar of a tree has them.
std::vector<Entry> Files() {
  std::vector<Entry> entries;
  for (int i = 0; i < 150; ++i) {
    const std::string dir = i >= 100 ? "SUB/" : "";
    entries.push_back(File(dir + "F" + std::to_string(i) + ".DAT", Content(i, 3000)));
  }
  return entries;
}

// Starts an unpacking of archive in work: the real program, or in a child
// of this process the program's own steps with temporary names only.
pid_t Start(const fs::path& archive, const fs::path& work, bool unnamedFiles) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(work.c_str()) != 0) _exit(126);
  if (unnamedFiles) {
    execl(archive.c_str(), archive.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  dist::Trailer t;
  std::string err;
  const bool ok = dist::ReadTrailer(fd, t, &err) && dist::VerifyArchive(fd, t, &err) &&
                  dist::UnpackInto(fd, t, dir, "MAIN.DAT", &err, false);
  if (!ok) std::fprintf(stderr, "MAIN.DAT: %s\n", err.c_str());
  _exit(ok ? 0 : 1);
}

TEST(TwoAtOnce, BothEndWhole) {
  Sandbox box;
  const std::vector<Entry> entries = Files();
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, entries, Newest());
  for (bool unnamedFiles : {false, true}) {
    int failed = 0;
    for (int round = 0; round < 30; ++round) {
      const fs::path work = box.Dir("work" + std::to_string(round) + (unnamedFiles ? "u" : "t"));
      const pid_t first = Start(archive, work, unnamedFiles);
      const pid_t second = Start(archive, work, unnamedFiles);
      for (pid_t pid : {first, second}) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      }
      const Tree got = Snapshot(work);
      EXPECT_EQ(got.size(), entries.size() + 1) << "round " << round << ":\n" << Names(got);
      for (const Entry& e : entries) {
        EXPECT_TRUE(got.count(e.path) && got.at(e.path).data == e.data) << e.path << " in round " << round;
      }
    }
    EXPECT_EQ(failed, 0) << (unnamedFiles ? "unnamed files" : "temporary names") << ": failed runs of 60";
  }
}

// The installer holds a lock on its temporary directory itself while the
// archive program it started unpacks there: that lock is not the archive
// program's, which neither waits for it nor leaves anything behind.
TEST(TwoAtOnce, ALockOnTheDirectoryItselfIsNotWaitedFor) {
  Sandbox box;
  const std::vector<Entry> entries = Files();
  const fs::path archive = box.root / "MAIN.DAT";
  MakeSfx(archive, entries, Newest());
  const fs::path work = box.Dir("work");
  const int held = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  RunResult r = RunProgram({archive.string()}, work, {}, 60);
  close(held);
  EXPECT_EQ(r.code, 0) << r.err;
  const Tree got = Snapshot(work);
  EXPECT_EQ(got.size(), entries.size() + 1) << Names(got);
  EXPECT_EQ(got.count(".corv-part.lock") + got.count("SUB/.corv-part.lock"), 0u);
}

}  // namespace
