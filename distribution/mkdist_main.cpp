// corv-mkdist: builds a distribution directory from a source folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "distribution/mkdist.h"
#include "distribution/printable.h"
#include "distribution/progfind.h"
#include "distribution/source.h"

namespace {

// The stream is a parameter because --help prints to stdout and exits with 0, while wrong use
// prints to stderr and exits with 2.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: corv-mkdist [--level N] SOURCE DEST\n"
               "Builds the distribution directory DEST from SOURCE, which holds the folders MAIN,\n"
               "DATA, DISPLAY and HELP (files with 8.3 names, no subdirectories, no symbolic links)\n"
               "and the texts READ.ME and FILE_ID.DIZ. DEST gets MAIN.DAT, DATA.DAT, DISPLAY.DAT\n"
               "and HELP.DAT (self-extracting archives compressed with zstd at level N, 1 to 19,\n"
               "19 when not given: NAME.DAT --list, NAME.DAT --check), the two texts, and the\n"
               "programs install, TRAVOX and doscmd. An existing DEST is replaced only when it is\n"
               "a whole distribution that corv-mkdist built and does not change while the build\n"
               "runs. Exit code 0 when DEST is built, 1 when something is refused or fails (DEST\n"
               "is then left as it was), 2 for wrong use.\n");
}

// The level of --level: 1 to 19, else 0.
int Level(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // Text after the number is refused: "19x" leaves end at the x and gives 0. Empty text needs its
  // own test, because end then points at the terminator as it does after a good number.
  return !text.empty() && *end == '\0' && n >= 1 && n <= 19 ? static_cast<int>(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    Usage(stdout);
    return 0;
  }
  int level = 19;
  // The option is recognised only in front of SOURCE and DEST.
  if (!args.empty() && args[0] == "--level") {
    // A --level with nothing after it also becomes 0 and ends in the same message.
    level = args.size() >= 2 ? Level(args[1]) : 0;
    if (level == 0) {
      std::fprintf(stderr, "corv-mkdist: --level takes a number from 1 to 19\n");
      return 2;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2) {
    Usage(stderr);
    return 2;
  }
  std::vector<std::string> refusals;
  dist::DistSource src;
  dist::Programs programs;
  // Both steps add to the same list and their results are not looked at, so one run shows the
  // faults of the source and of the programs together.
  dist::ReadSource(args[0], src, &refusals);
  dist::FindPrograms(dist::OwnDirectory(), programs, &refusals);
  std::string err;
  // The build starts only when nothing was refused, and its own failure becomes one more line of
  // the list.
  if (refusals.empty() && !dist::BuildDistribution(src, programs, args[1], level, &err)) refusals.push_back(err);
  for (const std::string& r : refusals) dist::Say(stderr, "corv-mkdist", r);
  if (!refusals.empty()) std::fprintf(stderr, "corv-mkdist: no distribution was built\n");
  return refusals.empty() ? 0 : 1;
}
