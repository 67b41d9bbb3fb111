/*
 * Tells whether a program needs more from a machine than glibc, by reading its ELF headers without
 * running it. WhyNotSelfContained opens the file, ReadElfNeeds collects the loader and the needed
 * libraries, and IsGlibcFile judges each name. File offsets and sizes come from the file itself,
 * so they are read through File, which checks their range. A file that is not ELF counts as
 * needing nothing, while a damaged one yields a reason; an empty reason means that the program
 * passes.
 */
#include "distribution/elfdeps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "distribution/hostio.h"

namespace dist {
namespace {

constexpr uint32_t kLoad = 1;         // PT_LOAD
constexpr uint32_t kDynamic = 2;      // PT_DYNAMIC
constexpr uint32_t kInterp = 3;       // PT_INTERP
constexpr uint64_t kNull = 0;         // DT_NULL
constexpr uint64_t kNeeded = 1;       // DT_NEEDED
constexpr uint64_t kStrtab = 5;       // DT_STRTAB
constexpr uint64_t kStrsz = 10;       // DT_STRSZ
constexpr uint16_t kManyPh = 0xffff;  // PN_XNUM: the count is elsewhere

// Larger than any program's, so a crafted size cannot make us allocate
// without bound.
constexpr uint64_t kMaxTable = 16u << 20;

// An ELF file read through pread, every range checked against its size.
class File {
 public:
  File(int fd, uint64_t size, bool wide, bool big) : fd_(fd), size_(size), wide_(wide), big_(big) {}

  bool Read(uint64_t off, uint64_t n, std::string& out) const {
    // Written with a subtraction because off + n could wrap around for crafted values and seem to
    // fit.
    if (off > size_ || n > size_ - off || n > kMaxTable) return false;
    out.resize(n);
    return n == 0 || ReadAt(fd_, out.data(), n, static_cast<off_t>(off)) == static_cast<ssize_t>(n);
  }

  // An unsigned field of n bytes at p in the file's byte order.
  uint64_t Field(const std::string& bytes, size_t p, size_t n) const {
    // Takes the most significant byte first: the bytes 34 12 of a little-endian file are read from
    // the back and give 0x1234.
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t b = static_cast<unsigned char>(bytes[big_ ? p + i : p + n - 1 - i]);
      v = (v << 8) | b;
    }
    return v;
  }
  // An address, offset or size: 8 bytes in a 64-bit file, 4 in a 32-bit one.
  uint64_t Word(const std::string& bytes, size_t p) const { return Field(bytes, p, wide_ ? 8 : 4); }
  bool wide() const { return wide_; }

 private:
  int fd_;
  uint64_t size_;
  bool wide_;
  bool big_;
};

struct Segment {
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t vaddr = 0;
  uint64_t filesz = 0;
};

// Where in the file the loaded address lies, as the PT_LOAD segments map it.
bool FileOffset(const std::vector<Segment>& loads, uint64_t addr, uint64_t* off) {
  // Only the part backed by the file counts; memory beyond filesz has no bytes there. With vaddr
  // 0x401000, offset 0x1000 and filesz 0x200, address 0x401010 lies at 0x1010.
  for (const Segment& s : loads) {
    if (addr >= s.vaddr && addr - s.vaddr < s.filesz) {
      *off = s.offset + (addr - s.vaddr);
      return true;
    }
  }
  return false;
}

// Returns false so that a caller can set the message and fail in one statement.
bool Malformed(std::string* err, const char* what) {
  *err = std::string("a damaged ELF file (") + what + ")";
  return false;
}

// Gives "a", "a and b" or "a, b and c".
std::string Names(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += i + 1 == names.size() ? " and " : ", ";
    s += names[i];
  }
  return s;
}

}  // namespace

// True with needs.elf unset means that the file is not ELF. After false, needs may be partly
// filled and only *err counts.
bool ReadElfNeeds(int fd, ElfNeeds& needs, std::string* err) {
  needs = ElfNeeds{};
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = std::strerror(errno);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string ident;
  if (size < 4) return true;
  // Class and byte order are still unknown, but Read does not use them, so the two flags do not
  // matter here. A short read may leave errno at 0, hence EIO.
  if (!File(fd, size, false, false).Read(0, 4, ident)) {
    *err = std::strerror(errno ? errno : EIO);
    return false;
  }
  if (ident != "\177ELF") return true;
  needs.elf = true;
  if (!File(fd, size, false, false).Read(0, 16, ident)) return Malformed(err, "cut short in its header");
  // Byte 4 is the class, 1 for 32 bits and 2 for 64; byte 5 is the byte order, 1 for little-endian
  // and 2 for big-endian.
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) {
    return Malformed(err, "unknown class or byte order");
  }
  const File f(fd, size, ident[4] == 2, ident[5] == 2);

  std::string header;
  if (!f.Read(0, f.wide() ? 64 : 52, header)) return Malformed(err, "cut short in its header");
  const uint64_t phoff = f.Word(header, f.wide() ? 32 : 28);
  const uint64_t phentsize = f.Field(header, f.wide() ? 54 : 42, 2);
  const uint64_t phnum = f.Field(header, f.wide() ? 56 : 44, 2);
  const uint64_t minEntry = f.wide() ? 56 : 32;
  if (phnum == kManyPh) return Malformed(err, "too many program headers");
  // Entries may be larger than the fields read here, as the loop steps by phentsize, but not
  // smaller, or a field would lie outside the table.
  if (phnum > 0 && phentsize < minEntry) return Malformed(err, "program headers too small");
  std::string table;
  if (!f.Read(phoff, phnum * phentsize, table)) return Malformed(err, "program headers outside the file");

  std::vector<Segment> loads;
  Segment dynamic;
  bool haveDynamic = false;
  for (uint64_t i = 0; i < phnum; ++i) {
    const size_t p = static_cast<size_t>(i * phentsize);
    Segment s;
    s.type = static_cast<uint32_t>(f.Field(table, p, 4));
    // The 64-bit entry has its flags right after the type, so the later fields stand elsewhere
    // than in the 32-bit one.
    s.offset = f.Word(table, p + (f.wide() ? 8 : 4));
    s.vaddr = f.Word(table, p + (f.wide() ? 16 : 8));
    s.filesz = f.Word(table, p + (f.wide() ? 32 : 16));
    if (s.type == kLoad) loads.push_back(s);
    if (s.type == kDynamic && !haveDynamic) {
      dynamic = s;
      haveDynamic = true;
    }
    if (s.type == kInterp) {
      std::string path;
      if (!f.Read(s.offset, s.filesz, path)) return Malformed(err, "interpreter outside the file");
      const size_t end = path.find('\0');
      if (end == std::string::npos) return Malformed(err, "interpreter without an end");
      needs.interpreter = path.substr(0, end);
    }
  }
  // A statically linked program commonly ends here, with no library to name.
  if (!haveDynamic) return true;

  std::string entries;
  if (!f.Read(dynamic.offset, dynamic.filesz, entries)) return Malformed(err, "dynamic segment outside the file");
  const size_t entry = f.wide() ? 16 : 8;
  std::vector<uint64_t> neededAt;
  uint64_t strtab = 0;
  uint64_t strsz = 0;
  bool haveStrtab = false;
  // Entries are pairs of a tag and a value. A DT_NEEDED value is an offset into the string table,
  // which may be named only by a later entry, so the offsets are collected first.
  for (size_t p = 0; p + entry <= entries.size(); p += entry) {
    const uint64_t tag = f.Word(entries, p);
    const uint64_t val = f.Word(entries, p + entry / 2);
    if (tag == kNull) break;
    if (tag == kNeeded) neededAt.push_back(val);
    if (tag == kStrtab) {
      strtab = val;
      haveStrtab = true;
    }
    if (tag == kStrsz) strsz = val;
  }
  if (neededAt.empty()) return true;
  uint64_t stroff = 0;
  // DT_STRTAB holds an address in memory, so it has to be mapped back to the file through the
  // PT_LOAD segments.
  if (!haveStrtab || !FileOffset(loads, strtab, &stroff)) return Malformed(err, "no string table in the file");
  std::string strings;
  if (!f.Read(stroff, strsz, strings)) return Malformed(err, "string table outside the file");
  for (uint64_t at : neededAt) {
    // Checked for each name, since the offset comes from the file and may point anywhere.
    if (at >= strings.size()) return Malformed(err, "a library name outside the string table");
    const size_t end = strings.find('\0', static_cast<size_t>(at));
    if (end == std::string::npos) return Malformed(err, "a library name without an end");
    needs.needed.push_back(strings.substr(static_cast<size_t>(at), end - static_cast<size_t>(at)));
  }
  return true;
}

bool IsGlibcFile(const std::string& name) {
  // Whole names only: a path (with a '/') is a file of its own.
  const std::string_view n = name;
  // NAME.so.DIGITS, as every glibc library and loader is named.
  const auto versioned = [&n](std::string_view stem) {
    // The 4 is the length of ".so.", and at least one digit must follow: ld64.so.2 passes,
    // ld64.so. does not.
    if (n.size() <= stem.size() + 4 || n.substr(0, stem.size()) != stem) return false;
    if (n.substr(stem.size(), 4) != ".so.") return false;
    for (char c : n.substr(stem.size() + 4)) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (name == "libc.so.6" || name == "libm.so.6" || versioned("ld64")) return true;
  // ld-linux.so.2, ld-linux-x86-64.so.2, ld-linux-aarch64.so.1, ...
  const size_t so = n.find(".so.");
  // The stem is what stands before the first ".so.", so ld-linux-x86-64.so.2 leaves "2" to check,
  // while ld-linux.so.2.old fails at its second dot.
  if (n.substr(0, 8) == "ld-linux" && so != std::string_view::npos && versioned(n.substr(0, so))) return true;
#ifdef CORV_SANITIZER_RUNTIMES
  // A sanitizer build's programs need the compiler's runtimes; such a
  // build is for tests, never taken to another machine.
  for (std::string_view stem : {"libasan", "libubsan", "libstdc++", "libgcc_s"}) {
    if (versioned(stem)) return true;
  }
#endif
  return false;
}

// Returns an empty string when nothing stands in the way, else a sentence fit to be shown. A file
// that cannot be opened or parsed also gets a reason, not the benefit of the doubt.
std::string WhyNotSelfContained(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoText(path);
  ElfNeeds needs;
  std::string err;
  const bool ok = ReadElfNeeds(fd, needs, &err);
  close(fd);
  if (!ok) return path + ": " + err + "; cannot tell what it needs";
  std::vector<std::string> others;
  for (const std::string& lib : needs.needed) {
    if (!IsGlibcFile(lib)) others.push_back(lib);
  }
  std::string why;
  if (!others.empty()) {
    why = path + " needs the shared " + (others.size() == 1 ? "library " : "libraries ") + Names(others);
  }
  if (!needs.interpreter.empty()) {
    // The interpreter is a path, while IsGlibcFile takes bare names, so
    // /lib64/ld-linux-x86-64.so.2 is judged by its last part.
    const size_t slash = needs.interpreter.rfind('/');
    const std::string base = slash == std::string::npos ? needs.interpreter : needs.interpreter.substr(slash + 1);
    if (!IsGlibcFile(base)) {
      // Continues the sentence if libraries were named: "P needs the shared library libz.so.1, and
      // the loader /lib/ld.so".
      why += why.empty() ? path + " needs" : ", and";
      why += " the loader " + needs.interpreter;
    }
  }
  if (why.empty()) return why;
  return why + ", which another machine may lack: a distribution's programs may need only glibc's libc.so.6, " +
         "libm.so.6 and loader";
}

}  // namespace dist
