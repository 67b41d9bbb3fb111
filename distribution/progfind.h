// Where corv-mkdist finds the programs that a distribution holds.
#pragma once

#include <string>

namespace dist {

// The directory of the running program's file; empty when it cannot be told.
std::string OwnDirectory();

// The program NAME for a distribution: the first executable regular file of
// DIR/../libexec/corvaline/NAME, DIR/NAME and DIR/../bin/NAME. An installed
// tree keeps the installer and the archive program under libexec, and a bin
// directory may hold the system's install(1), so libexec is asked first;
// a build tree has no libexec and finds them beside. Empty when none is
// found; *looked then names the places tried.
std::string FindCompanion(const std::string& dir, const std::string& name, std::string* looked);

}  // namespace dist
