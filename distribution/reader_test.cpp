// The compressed archive as the real archive program reads it: a window
// above what it allows is refused before it is allocated, a damaged stream
// writes nothing, and another archive is looked at or unpacked without
// running its program.
#include "distribution/reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"

namespace {

using namespace disttest;

const std::vector<Entry> kEntries = {File("A.TXT", "first file\n"), File("B.BIN", Content(2, 100000))};

// A frame that declares a window of 2 to the power log bytes.
std::string DeclaringWindow(const std::string& tar, int log) {
  std::string z = Zstd(tar, 3, 20);
  // The frame header descriptor: no single segment, no dictionary, so the
  // window descriptor follows it (exponent + 10 = log, no mantissa).
  EXPECT_EQ(static_cast<unsigned char>(z[4]) & 0x23, 0);
  z[5] = static_cast<char>((log - 10) << 3);
  return z;
}

struct WindowCase {
  const char* label;
  std::string payload;
  const char* says;
};

// Each way the archive program can be asked to read it.
std::vector<std::vector<std::string>> Ways(const fs::path& archive) {
  return {{archive.string()},
          {archive.string(), "--list"},
          {archive.string(), "--check"},
          {kSfx, "--unpack", archive.string()},
          {kSfx, "--check", archive.string()}};
}

TEST(Window, ALargerWindowThanAllowedIsRefusedAndNothingWritten) {
  const std::string tar = TarOf(kEntries);
  const std::string firstHalf = Zstd(tar.substr(0, 1024));
  const WindowCase cases[] = {
      {"2 GiB", DeclaringWindow(tar, 31),
       "the archive is refused: the archive asks for 2048 MiB of memory to unpack (its zstd window); this program "
       "allows at most 8 MiB"},
      {"16 MiB", DeclaringWindow(tar, 24), "the archive asks for 16 MiB of memory to unpack"},
      // A later frame is judged as it comes, still before anything is written.
      {"2 GiB in the second frame", firstHalf + DeclaringWindow(tar.substr(1024), 31),
       "the archive asks for 2048 MiB of memory to unpack"},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const fs::path archive = box.root / "MAIN.DAT";
    WriteSfx(archive, c.payload);
    const fs::path work = box.Dir("work");
    for (const std::vector<std::string>& argv : Ways(archive)) {
      const fs::path peak = box.root / "peak";
      std::vector<std::string> timed = argv;
      const bool measured = access("/usr/bin/time", X_OK) == 0;
      if (measured) timed.insert(timed.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak.string()});
      RunResult r = RunProgram(timed, work);
      EXPECT_EQ(r.code, 1) << argv.back();
      EXPECT_NE(r.err.find(c.says), std::string::npos) << argv.back() << ": " << r.err;
      EXPECT_EQ(Names(Snapshot(work)), Names({})) << argv.back();
#if !defined(CORV_SANITIZED)
      if (measured) {
        EXPECT_LT(PeakKb(peak), 16 * 1000) << argv.back() << ": peak memory in KB";
      }
#endif
    }
  }
}

TEST(Window, TheLargestWindowAllowedUnpacks) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  WriteSfx(archive, Zstd(TarOf(kEntries), 19, dist::kMostWindowLog));
  RunResult r = RunProgram({archive.string()}, box.Dir("work"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Names(Snapshot(box.root / "work")), "f A.TXT\nf B.BIN\n");
}

// Damaged inside, under a checksum made for the damaged bytes: the stream
// itself tells, and nothing is written.
TEST(Damage, ACompressedStreamThatIsNotWholeWritesNothing) {
  const std::string tar = TarOf(kEntries);
  const std::string z = Zstd(tar);
  struct Case {
    const char* label;
    std::string payload;
    const char* says;
  };
  const Case cases[] = {
      {"cut in the middle of its frame", z.substr(0, z.size() / 2),
       "MAIN.DAT: the archive cannot be read: its compressed data ends in the middle of a frame"},
      {"something else behind its frame", z + "not a zstd frame",
       "MAIN.DAT: the archive cannot be read: its compressed data is damaged"},
      {"a tar stream cut short inside", Zstd(tar.substr(0, tar.size() / 2)), "MAIN.DAT: the archive cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    const fs::path archive = box.root / "MAIN.DAT";
    WriteSfx(archive, c.payload);
    const fs::path work = box.Dir("work");
    for (const char* option : {"", "--check", "--list"}) {
      std::vector<std::string> argv = {archive.string()};
      if (*option) argv.push_back(option);
      RunResult r = RunProgram(argv, work);
      EXPECT_EQ(r.code, 1) << option;
      EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << option << ": " << r.err;
      EXPECT_EQ(Names(Snapshot(work)), Names({})) << option;
    }
  }
}

TEST(Look, CheckAndListOfACompressedArchive) {
  Sandbox box;
  const fs::path archive = box.root / "DATA.DAT";
  MakeSfx(archive, {File("A.TXT", "1234", 1234567890), File("B.TXT", "567", 1234567890)}, Format::kZstd);
  const fs::path work = box.Dir("work");
  RunResult check = RunProgram({archive.string(), "--check"}, work);
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "DATA.DAT: the archive is whole: 2 entries, 7 bytes of files\n");
  RunResult list = RunProgram({kSfx, "--list", archive.string()}, work, {{"TZ", "UTC"}});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "           4  2009-02-13 23:31:30  A.TXT\n"
            "           3  2009-02-13 23:31:30  B.TXT\n");
  EXPECT_EQ(Names(Snapshot(work)), Names({}));
}

// The program part of this archive is a script that leaves a mark when it
// runs; --unpack takes the archive's files and runs none of it.
TEST(UnpackOther, RunsNoCodeOfTheArchive) {
  Sandbox box;
  const fs::path archive = box.root / "MAIN.DAT";
  const std::string script = "#!/bin/sh\ntouch \"$PWD/RAN\"\nexit 0\n";
  WriteSfx(archive, Zstd(TarOf(kEntries)), script);
  const fs::path work = box.Dir("work");
  RunResult r = RunProgram({kSfx, "--unpack", archive.string()}, work);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Names(Snapshot(work)), "f A.TXT\nf B.BIN\n");
  EXPECT_EQ(ReadFile(work / "B.BIN"), kEntries[1].data);
  // Run as a program, it would have.
  const fs::path ran = box.Dir("ran");
  RunProgram({archive.string()}, ran);
  EXPECT_TRUE(fs::exists(ran / "RAN"));
}

TEST(UnpackOther, APlainArchiveOfAnEarlierBuild) {
  Sandbox box;
  const fs::path archive = box.root / "OLD.DAT";
  MakeSfx(archive, kEntries, Format::kPlain);
  const fs::path work = box.Dir("work");
  RunResult r = RunProgram({kSfx, "--unpack", archive.string()}, work);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(work / "A.TXT"), kEntries[0].data);
  EXPECT_EQ(ReadFile(work / "B.BIN"), kEntries[1].data);
}

// A FIFO would block a reader for ever and a device never end: only a
// regular file is read, whatever the way of reading.
TEST(NotAnArchiveFile, IsRefusedWithoutWaiting) {
  Sandbox box;
  const fs::path fifo = box.root / "PIPE.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path work = box.Dir("work");
  for (const fs::path& file : {fifo, fs::path("/dev/zero"), box.root}) {
    for (const char* option : {"--list", "--check", "--unpack"}) {
      RunResult r = RunProgram({kSfx, option, file.string()}, work, {}, 20);
      EXPECT_EQ(r.code, 1) << option << " " << file;
      EXPECT_EQ(r.err, "corv-sfx: " + file.string() + ": not a regular file, so not an archive\n") << option;
      EXPECT_EQ(Names(Snapshot(work)), Names({}));
    }
  }
}

}  // namespace
