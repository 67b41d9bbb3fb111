// corv-sfx: the program part of a self-extracting archive. A distribution's
// MAIN.DAT is this program with an archive appended; run without arguments
// it unpacks that archive into the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "distribution/contents.h"
#include "distribution/printable.h"
#include "distribution/trailer.h"
#include "distribution/unpackhere.h"

namespace {

void Usage(FILE* out, const std::string& program) {
  const std::string p = dist::PrintableName(program);
  std::fprintf(out,
               "usage: %s                 unpack the appended archive into the current directory\n"
               "       %s --list [FILE]   list its entries (size, date, name); writes nothing\n"
               "       %s --check [FILE]  verify its checksum and entries; writes nothing\n"
               "       %s --unpack FILE   unpack the archive FILE into the current directory\n"
               "FILE is another archive file, read without running it. Exit code 0 when done,\n"
               "1 for a damaged archive, a refused entry or a failure (nothing is written then),\n"
               "2 for wrong use.\n",
               p.c_str(), p.c_str(), p.c_str(), p.c_str());
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int Fail(const std::string& program, const std::string& why) {
  dist::Say(stderr, program, why);
  return 1;
}

// Opens the archive file for reading; only a regular file will do (a FIFO
// would block the look, a device never end).
int OpenArchive(const std::string& file, std::string* err) {
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open " + file + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = file + ": not a regular file, so not an archive";
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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
    const bool unpack = opt == "--unpack";
    if (opt == "--list") {
      mode = kList;
    } else if (opt == "--check") {
      mode = kCheck;
    } else if (!unpack) {
      Usage(stderr, program);
      return 2;
    }
    if (argc == 3) file = argv[2];
    if (argc > 3 || (unpack && argc != 3)) {
      Usage(stderr, program);
      return 2;
    }
  }

  std::string err;
  const int fd = OpenArchive(file, &err);
  if (fd < 0) return Fail(program, err);
  dist::Trailer t;
  // The whole archive is checked before its first header is read.
  if (!dist::ReadTrailer(fd, t, &err) || !dist::VerifyArchive(fd, t, &err)) return Fail(program, err);
  if (mode == kUnpack) {
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return Fail(program, std::string("cannot open the current directory: ") + std::strerror(errno));
    return dist::UnpackInto(fd, t, here, program, &err) ? 0 : Fail(program, err);
  }
  dist::NameSet names;
  dist::Contents contents;
  if (!dist::ReadContents(fd, t, program, mode == kList ? stdout : nullptr, -1, names, contents, &err)) {
    return Fail(program, err);
  }
  if (contents.refused > 0) {
    return Fail(program, "refused " + std::to_string(contents.refused) + " of " + std::to_string(contents.entries) +
                             " entries; nothing was written");
  }
  if (mode == kCheck) {
    std::printf("%s: the archive is whole: %llu entries, %llu bytes of files\n", dist::PrintableName(program).c_str(),
                static_cast<unsigned long long>(contents.entries), static_cast<unsigned long long>(contents.bytes));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
