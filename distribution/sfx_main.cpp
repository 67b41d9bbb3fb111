// corv-sfx: the program part of a self-extracting archive. A distribution's
// MAIN.DAT is this program with an archive appended; run without arguments
// it unpacks that archive into the current directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "distribution/contents.h"
#include "distribution/leftovers.h"
#include "distribution/trailer.h"
#include "distribution/unpack.h"

namespace {

void Usage(FILE* out, const std::string& program) {
  std::fprintf(out,
               "usage: %s            unpack the appended archive into the current directory\n"
               "       %s --list     list its entries (size, date, name); writes nothing\n"
               "       %s --check    verify its checksum and entries; writes nothing\n"
               "--list and --check take the name of another archive file after them.\n"
               "Exit code 0 when done, 1 for a damaged archive, a refused entry or a failure,\n"
               "2 for wrong use.\n",
               program.c_str(), program.c_str(), program.c_str());
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int Fail(const std::string& program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = BaseName(argc > 0 && argv[0] ? argv[0] : "corv-sfx");
  enum { kUnpack, kList, kCheck } mode = kUnpack;
  std::string file = "/proc/self/exe";
  if (argc >= 2) {
    const std::string opt = argv[1];
    if (opt == "--help" || opt == "-h") {
      Usage(stdout, program);
      return 0;
    }
    if (opt == "--list") {
      mode = kList;
    } else if (opt == "--check") {
      mode = kCheck;
    } else {
      Usage(stderr, program);
      return 2;
    }
    if (argc == 3) file = argv[2];
    if (argc > 3) {
      Usage(stderr, program);
      return 2;
    }
  }

  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(program, "cannot open " + file + ": " + std::strerror(errno));
  dist::Trailer t;
  std::string err;
  // The whole archive is checked before its first header is read.
  if (!dist::ReadTrailer(fd, t, &err) || !dist::VerifyArchive(fd, t, &err)) return Fail(program, err);
  dist::Contents contents;
  if (!dist::ReadContents(fd, t, program, mode == kList ? stdout : nullptr, contents, &err)) {
    return Fail(program, err);
  }
  if (contents.refused > 0) {
    return Fail(program, "refused " + std::to_string(contents.refused) + " of " + std::to_string(contents.entries) +
                             " entries; nothing was written");
  }
  if (mode == kCheck) {
    std::printf("%s: the archive is whole: %llu entries, %llu bytes of files\n", program.c_str(),
                static_cast<unsigned long long>(contents.entries), static_cast<unsigned long long>(contents.bytes));
  }
  if (mode != kUnpack) return std::fflush(stdout) == 0 ? 0 : 1;

  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return Fail(program, std::string("cannot open the current directory: ") + std::strerror(errno));
  // Only a whole archive clears what killed runs left; a leftover that
  // stays does no harm to this run, so it is named and the run goes on.
  if (!dist::RemoveLeftovers(here, &err)) std::fprintf(stderr, "%s: %s\n", program.c_str(), err.c_str());
  if (!dist::UnpackArchive(fd, t, here, &err)) return Fail(program, err);
  return 0;
}
