// corv-mkdist: builds a distribution directory from a source folder.
#include <cstdio>
#include <string>
#include <vector>

#include "distribution/mkdist.h"
#include "distribution/progfind.h"
#include "distribution/source.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: corv-mkdist SOURCE DEST\n"
               "Builds the distribution directory DEST from SOURCE, which holds the folders MAIN,\n"
               "DATA, DISPLAY and HELP (files with 8.3 names, no subdirectories) and the texts\n"
               "READ.ME and FILE_ID.DIZ. DEST gets MAIN.DAT, DATA.DAT, DISPLAY.DAT and HELP.DAT\n"
               "(self-extracting archives: NAME.DAT --list, NAME.DAT --check), the two texts, and\n"
               "the programs install, TRAVOX and doscmd. An existing DEST is replaced only when it\n"
               "holds nothing but an earlier distribution. Exit code 0 when DEST is built, 1 when\n"
               "something is refused or fails (DEST is then left as it was), 2 for wrong use.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Usage(stdout);
    return 0;
  }
  if (argc != 3) {
    Usage(stderr);
    return 2;
  }
  std::vector<std::string> refusals;
  dist::DistSource src;
  dist::Programs programs;
  dist::ReadSource(argv[1], src, &refusals);
  dist::FindPrograms(dist::OwnDirectory(), programs, &refusals);
  std::string err;
  if (refusals.empty() && !dist::BuildDistribution(src, programs, argv[2], &err)) refusals.push_back(err);
  for (const std::string& r : refusals) std::fprintf(stderr, "corv-mkdist: %s\n", r.c_str());
  if (!refusals.empty()) std::fprintf(stderr, "corv-mkdist: no distribution was built\n");
  return refusals.empty() ? 0 : 1;
}
