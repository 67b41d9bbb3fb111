// What a program needs from the machine it starts on: the shared libraries
// that its ELF file names and its program interpreter. A distribution is
// taken to other machines, so its programs may need no shared library
// beyond glibc's libc, libm and loader.
#pragma once

#include <string>
#include <vector>

namespace dist {

struct ElfNeeds {
  bool elf = false;                 // false: not an ELF file (a script, say)
  std::string interpreter;          // PT_INTERP; empty for a static program
  std::vector<std::string> needed;  // the DT_NEEDED names, in their order
};

// Reads the ELF file fd as the loader does: its program headers, its
// dynamic segment and the string table that DT_STRTAB names, 32- or 64-bit,
// either byte order. A file that is not ELF gives needs.elf false. False,
// with *err, for an ELF file that cannot be read so (cut short, or an offset
// or size that lies outside the file).
bool ReadElfNeeds(int fd, ElfNeeds& needs, std::string* err);

// True for a shared library or interpreter that every glibc machine has:
// libc.so.6, libm.so.6 and the loader (ld-linux*.so.N, ld64.so.N). A name
// with a '/' is a file of its own, never glibc's. A sanitizer build also
// takes the runtimes that the compiler links into each of its programs.
bool IsGlibcFile(const std::string& name);

// Empty when the program at path needs nothing beyond glibc's libraries
// (a file that is not ELF is not looked into); otherwise the reason it does
// not belong in a distribution, naming each other library.
std::string WhyNotSelfContained(const std::string& path);

}  // namespace dist
