// The installer's main sequence: from the start screen through the target
// directory, the archives, the mover and the copies to the closing lines.
#pragma once

#include <string>

namespace installer {

// One installation, from the start of the screen support to the closing
// lines. Every other end leaves through RunEnd (runend.h).
void MainSequence();

// The question asked when a target directory cannot be made: the
// directory, shortened in its middle when the question would not fit its
// box, and " already exists. Continue? ".
std::string AlreadyExistsQuestion(const std::string& directory);

}  // namespace installer
