// Building a distribution directory: the four archives, the two texts and
// the programs that install it.
#pragma once

#include <string>
#include <vector>

#include "distribution/source.h"

namespace dist {

struct Programs {
  std::string stub;         // corv-sfx
  std::string installer;    // install
  std::string mover;        // travox, shipped as TRAVOX
  std::string interpreter;  // doscmd
};

// Finds each program with FindCompanion from dir; one line in *refusals for
// each that is missing or needs a shared library beyond glibc's.
bool FindPrograms(const std::string& dir, Programs& p, std::vector<std::string>* refusals);

// Every name a distribution directory holds.
const std::vector<std::string>& DistributionNames();

// Makes dest a distribution directory: MAIN.DAT, DATA.DAT, DISPLAY.DAT and
// HELP.DAT (the archive program with each folder's files appended,
// compressed at zstd's level, executable), READ.ME and FILE_ID.DIZ with
// their dates, and the programs install, TRAVOX and doscmd. It is built
// beside dest under a hidden name (deststate.h), locked while the build
// runs, and renamed into place at the end, so a failure leaves no dest
// behind; the hidden directories of killed runs go first. An existing dest
// is replaced only when it is a distribution as this builds it
// (WhyNotReplace) and has not changed while the build ran; otherwise it is
// left as it is. False, with *err naming the file, on any failure.
bool BuildDistribution(const DistSource& src, const Programs& p, const std::string& dest, int level, std::string* err);

}  // namespace dist
