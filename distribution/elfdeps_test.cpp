// What a program needs: ELF files of our own making (both classes and byte
// orders, damaged ones too), the build's own programs, and corv-mkdist
// refusing a program that needs another shared library.
#include "distribution/elfdeps.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "distribution/dist_testing.h"

namespace {

using namespace disttest;

// A small ELF program: its header, the program headers (one PT_LOAD that
// maps the whole file, PT_INTERP, PT_DYNAMIC), the interpreter's path, the
// string table and the dynamic entries. The overrides damage it.
struct Image {
  bool wide = true;
  bool big = false;
  std::string interp;
  std::vector<std::string> needed;
  bool dynamic = true;
  // Each override that is set replaces one value and leaves the rest consistent, so a damaged
  // image has a single fault to find. An unset one keeps the value that Build works out.
  std::optional<uint64_t> phoff;   // e_phoff
  std::optional<uint64_t> strsz;   // DT_STRSZ
  std::optional<uint64_t> strtab;  // DT_STRTAB
  std::optional<uint64_t> nameAt;  // the first DT_NEEDED
  bool interpEnd = true;           // the interpreter's NUL
  std::optional<size_t> cut;       // the file cut to this size
};

// The address where the PT_LOAD maps offset 0, so an address is kBase plus a file offset.
// DT_STRTAB holds such an address: for a string table at offset 260 it is 0x400104, which a reader
// must turn back into 260 through the program headers.
constexpr uint64_t kBase = 0x400000;

// Stores the low n bytes of v at offset at, growing the string with zeros where it is too short.
// The value 2 in two bytes becomes 02 00, or 00 02 when big. Higher bytes are dropped, so an
// override of 1 << 40 needs a wide image to survive.
void Put(std::string& out, size_t at, uint64_t v, size_t n, bool big) {
  if (out.size() < at + n) out.resize(at + n, '\0');
  for (size_t i = 0; i < n; ++i) {
    out[big ? at + n - 1 - i : at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  }
}

// Works out every offset first, then fills a zeroed string of the final size. Nothing is padded
// for alignment. With kLoader, libc.so.6 and libz.so.1 in a wide image, the interpreter is at 64 +
// 3 * 56 = 232, the string table at 260, the dynamic entries at 281, and the file ends at 361.
std::string Build(const Image& im) {
  // The width of an address, offset or size field. A dynamic entry is a tag and a value of this
  // width each, hence the 2 * w below.
  const size_t w = im.wide ? 8 : 4;
  const size_t header = im.wide ? 64 : 52;
  const size_t phent = im.wide ? 56 : 32;
  const size_t phnum = 1 + (im.interp.empty() ? 0 : 1) + (im.dynamic ? 1 : 0);
  size_t at = header + phnum * phent;
  const size_t interpAt = at;
  at += im.interp.size() + (im.interpEnd ? 1 : 0);
  // The table starts with a NUL, as ELF string tables do, so offset 0 is the empty string and the
  // first library name is at 1.
  std::string strings(1, '\0');
  std::vector<uint64_t> names;
  for (const std::string& n : im.needed) {
    names.push_back(strings.size());
    strings += n;
    strings += '\0';
  }
  const size_t strAt = at;
  at += strings.size();
  const size_t dynAt = at;
  const size_t dynCount = names.size() + 3;  // the names, DT_STRTAB, DT_STRSZ, DT_NULL
  const size_t fileSize = dynAt + (im.dynamic ? dynCount * 2 * w : 0);

  std::string out(fileSize, '\0');
  out.replace(0, 4, "\177ELF");
  out[4] = static_cast<char>(im.wide ? 2 : 1);
  out[5] = static_cast<char>(im.big ? 2 : 1);
  out[6] = 1;
  Put(out, 16, 2, 2, im.big);  // ET_EXEC
  Put(out, im.wide ? 32 : 28, im.phoff.value_or(header), w, im.big);
  Put(out, im.wide ? 54 : 42, phent, 2, im.big);
  Put(out, im.wide ? 56 : 44, phnum, 2, im.big);

  size_t ph = header;
  // Writes the next program header and moves ph on; the calls must match phnum in number. The
  // fields sit at other offsets in the two classes because the 64-bit layout has its flags right
  // after the type. Flags, physical address and alignment stay zero.
  const auto segment = [&](uint32_t type, uint64_t off, uint64_t size) {
    Put(out, ph, type, 4, im.big);
    Put(out, ph + (im.wide ? 8 : 4), off, w, im.big);
    Put(out, ph + (im.wide ? 16 : 8), kBase + off, w, im.big);
    Put(out, ph + (im.wide ? 32 : 16), size, w, im.big);
    Put(out, ph + (im.wide ? 40 : 20), size, w, im.big);
    ph += phent;
  };
  segment(1, 0, fileSize);
  if (!im.interp.empty()) {
    out.replace(interpAt, im.interp.size(), im.interp);
    segment(3, interpAt, im.interp.size() + (im.interpEnd ? 1 : 0));
  }
  out.replace(strAt, strings.size(), strings);
  if (im.dynamic) {
    segment(2, dynAt, dynCount * 2 * w);
    size_t d = dynAt;
    const auto entry = [&](uint64_t tag, uint64_t val) {
      Put(out, d, tag, w, im.big);
      Put(out, d + w, val, w, im.big);
      d += 2 * w;
    };
    // The names come before DT_STRTAB and DT_STRSZ, so a reader cannot resolve them as it meets
    // them and has to go through the entries first. nameAt does nothing when no library is needed.
    for (size_t i = 0; i < names.size(); ++i) entry(1, i == 0 && im.nameAt ? *im.nameAt : names[i]);
    entry(5, im.strtab.value_or(kBase + strAt));
    entry(10, im.strsz.value_or(strings.size()));
    entry(0, 0);
  }
  // Cut last, so that the headers still describe the full file and point past its new end.
  if (im.cut) out.resize(*im.cut);
  return out;
}

struct Read {
  bool ok = false;
  dist::ElfNeeds needs;
  std::string err;
};

// Goes through a real file because ReadElfNeeds takes a descriptor. The result holds its own
// strings, so it outlives both the descriptor and the sandbox.
Read ReadBytes(const std::string& bytes) {
  Sandbox box;
  const fs::path file = box.root / "prog";
  WriteFile(file, bytes);
  Read r;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  r.ok = dist::ReadElfNeeds(fd, r.needs, &r.err);
  close(fd);
  return r;
}

std::string Why(const std::string& bytes) {
  Sandbox box;
  const fs::path file = box.root / "prog";
  WriteFile(file, bytes);
  // Without the file's name, which every refusal starts with.
  std::string why = dist::WhyNotSelfContained(file.string());
  // The sandbox's path is not known to the expected texts. An empty answer, or one that does not
  // start with the path, comes back whole, so a missing prefix shows up as a mismatch.
  return why.compare(0, file.string().size(), file.string()) == 0 ? why.substr(file.string().size()) : why;
}

const std::string kLoader = "/lib64/ld-linux-x86-64.so.2";

// The interpreter is plain text to the reader, so the same 64-bit loader path serves the 32-bit
// images too. Comparing the vectors also checks the order of the names.
TEST(ElfNeeds, ReadsWhatTheLoaderReadsInEveryClassAndByteOrder) {
  for (bool wide : {true, false}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(wide ? "64" : "32") + "-bit " + (big ? "big" : "little") + "-endian");
      Image im;
      im.wide = wide;
      im.big = big;
      im.interp = kLoader;
      im.needed = {"libm.so.6", "libz.so.1", "libc.so.6"};
      Read r = ReadBytes(Build(im));
      ASSERT_TRUE(r.ok) << r.err;
      EXPECT_TRUE(r.needs.elf);
      EXPECT_EQ(r.needs.interpreter, kLoader);
      EXPECT_EQ(r.needs.needed, im.needed);
    }
  }
}

// A static program is ELF with nothing to report, while a file too short to hold the whole magic
// counts as no ELF file rather than a damaged one.
TEST(ElfNeeds, StaticProgramsAndOtherFilesNeedNothing) {
  Image staticProgram;
  staticProgram.dynamic = false;
  struct Case {
    const char* what;
    std::string bytes;
    bool elf;
  } cases[] = {
      {"a static program", Build(staticProgram), true},
      {"a script", "#!/bin/sh\necho hello\n", false},
      {"an empty file", "", false},
      {"three bytes of the magic", "\177EL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = ReadBytes(c.bytes);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.needs.elf, c.elf);
    EXPECT_EQ(r.needs.interpreter, "");
    EXPECT_TRUE(r.needs.needed.empty());
    EXPECT_EQ(Why(c.bytes), "");
  }
}

TEST(ElfNeeds, DamagedFilesAreToldApartNotTrusted) {
  // Starts from a sound wide, little-endian image and lets the case spoil it.
  const auto damaged = [](auto change) {
    Image im;
    im.interp = kLoader;
    im.needed = {"libc.so.6", "libz.so.1"};
    change(im);
    return Build(im);
  };
  // The values are picked to reach one check each. The unknown class has 67 bytes, enough for a
  // 64-byte header. An offset of ~0 wraps round if a size is added to it, so a plain sum would
  // seem to fit. A DT_STRSZ of 5 ends the table after "libc" at bytes 1 to 4, before any NUL. A
  // cut at 300 falls within the dynamic entries at 281 to 361.
  struct Case {
    const char* what;
    std::string bytes;
    const char* err;
  } cases[] = {
      {"cut in the header", damaged([](Image& im) { im.cut = 30; }), "cut short in its header"},
      {"only the magic", "\177ELF\x02\x01", "cut short in its header"},
      {"an unknown class", "\177ELF\x03\x01\x01" + std::string(60, '\0'), "unknown class or byte order"},
      {"program headers beyond the end", damaged([](Image& im) { im.phoff = uint64_t(1) << 40; }),
       "program headers outside the file"},
      {"program headers at the last byte", damaged([](Image& im) { im.phoff = ~uint64_t(0); }),
       "program headers outside the file"},
      {"a string table larger than the file", damaged([](Image& im) { im.strsz = uint64_t(1) << 33; }),
       "string table outside the file"},
      {"a string table at no loaded address", damaged([](Image& im) { im.strtab = 0x10; }),
       "no string table in the file"},
      {"a name beyond the string table", damaged([](Image& im) { im.nameAt = 4096; }),
       "a library name outside the string table"},
      {"a name without its end", damaged([](Image& im) { im.strsz = 5; }), "a library name without an end"},
      {"an interpreter without its end", damaged([](Image& im) { im.interpEnd = false; }),
       "interpreter without an end"},
      {"cut in the dynamic segment", damaged([](Image& im) { im.cut = 300; }), "dynamic segment outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = ReadBytes(c.bytes);
    EXPECT_FALSE(r.ok);
    // The magic was seen, so a failure must not look like a script, which would be let through.
    EXPECT_TRUE(r.needs.elf);
    EXPECT_EQ(r.err, std::string("a damaged ELF file (") + c.err + ")");
    EXPECT_EQ(Why(c.bytes), ": " + r.err + "; cannot tell what it needs");
  }
}

// Library names must match in full, while the loader's may vary by machine but must end in a
// version number. Even libpthread.so.0 is turned down.
TEST(ElfNeeds, OnlyGlibcsLibrariesAndLoaderAreTaken) {
  struct Case {
    const char* name;
    bool glibc;
  } cases[] = {
      {"libc.so.6", true},
      {"libm.so.6", true},
      {"ld-linux-x86-64.so.2", true},
      {"ld-linux.so.2", true},
      {"ld-linux-aarch64.so.1", true},
      {"ld-linux-armhf.so.3", true},
      {"ld64.so.2", true},
      {"libz.so.1", false},
      {"libarchive.so.13", false},
      {"libc.so", false},
      {"libc.so.6.1", false},
      {"libm.so.6x", false},
      {"ld-linux-x86-64.so", false},
      {"ld-linux-x86-64.so.", false},
      {"ld-musl-x86_64.so.1", false},
      {"libpthread.so.0", false},
      {"/lib/x86_64-linux-gnu/libc.so.6", false},
      {"./libc.so.6", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dist::IsGlibcFile(c.name), c.glibc) << c.name;
#ifndef CORV_SANITIZER_RUNTIMES
  // Only checked without the sanitizer runtimes, since a sanitizer build takes what the compiler
  // links in.
  EXPECT_FALSE(dist::IsGlibcFile("libstdc++.so.6"));
  EXPECT_FALSE(dist::IsGlibcFile("libgcc_s.so.1"));
#endif
}

// Pins the whole sentence: singular or plural, the commas and the "and", and the loader named
// after the libraries or alone. Accepted names such as libc.so.6 are left out of the list.
TEST(ElfNeeds, TheRefusalNamesEachOtherLibraryAndLoader) {
  const auto program = [](std::string interp, std::vector<std::string> needed) {
    Image im;
    im.interp = std::move(interp);
    im.needed = std::move(needed);
    return Build(im);
  };
  const std::string tail =
      ", which another machine may lack: a distribution's programs may need only glibc's libc.so.6, libm.so.6 and "
      "loader";
  struct Case {
    const char* what;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"glibc's only", program(kLoader, {"libm.so.6", "libc.so.6"}), ""},
      {"one other", program(kLoader, {"libz.so.1", "libc.so.6"}), " needs the shared library libz.so.1" + tail},
      {"three others", program(kLoader, {"libc.so.6", "libz.so.1", "libzstd.so.1", "libnettle.so.8"}),
       " needs the shared libraries libz.so.1, libzstd.so.1 and libnettle.so.8" + tail},
      {"libc from a path of its own", program(kLoader, {"/opt/old/libc.so.6"}),
       " needs the shared library /opt/old/libc.so.6" + tail},
      {"another loader", program("/lib/ld-musl-x86_64.so.1", {"libc.so"}),
       " needs the shared library libc.so, and the loader /lib/ld-musl-x86_64.so.1" + tail},
      {"another loader alone", program("/lib/ld-musl-x86_64.so.1", {}),
       " needs the loader /lib/ld-musl-x86_64.so.1" + tail},
  };
  for (const Case& c : cases) EXPECT_EQ(Why(c.bytes), c.why) << c.what;
}

// The build's own programs: the ones a distribution carries need only
// glibc's files; corv-mkdist, which stays on the building machine, needs
// libarchive.
TEST(ElfNeeds, TheDistributionsProgramsAreSelfContained) {
  for (const char* prog : {"corv-sfx", "install", "travox", "doscmd"}) {
    EXPECT_EQ(dist::WhyNotSelfContained(kBin + "/" + prog), "") << prog;
  }
  // The counterpart to the empty answers above: it shows that the reader does find a foreign
  // library in a program that the build linked. The version after ".so." is left open.
  const std::string why = dist::WhyNotSelfContained(kBin + "/corv-mkdist");
  EXPECT_NE(why.find("libarchive.so."), std::string::npos) << why;
}

// corv-mkdist takes its programs only when they need nothing beyond
// glibc's files: here "travox" is a program that needs libarchive.
TEST(ElfNeeds, MkdistRefusesAProgramThatNeedsAnotherLibrary) {
  Sandbox box;
  const fs::path bin = box.Dir("bin");
  for (const char* prog : {"corv-mkdist", "corv-sfx", "install", "doscmd"}) {
    fs::copy_file(kBin + "/" + prog, bin / prog);
  }
  // A copy of corv-mkdist serves as the bad program, as it is known to need libarchive.
  fs::copy_file(kBin + "/corv-mkdist", bin / "travox");
  const fs::path dest = box.root / "dist";
  RunResult r = RunProgram({(bin / "corv-mkdist").string(), kSampleDir, dest.string()}, box.root);
  EXPECT_EQ(r.code, 1);
  // Stops at "librar" to match both "library" and "libraries", as the number of other libraries
  // depends on the building machine.
  const std::string line = "corv-mkdist: travox: " + (bin / "travox").string() + " needs the shared librar";
  EXPECT_EQ(r.err.find(line), 0u) << r.err;
  EXPECT_NE(r.err.find("libarchive.so."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\ncorv-mkdist: no distribution was built\n"), std::string::npos) << r.err;
  EXPECT_EQ(Lines(r.err), 2) << r.err;
  // symlink_status does not follow links, so even a dangling link left at dest would fail the
  // test.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest)));
}

}  // namespace
