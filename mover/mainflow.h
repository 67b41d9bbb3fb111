#pragma once

#include <string>

namespace mover {

// One whole run on the given command tail (the host arguments joined by
// single blanks). Returns the exit code, always 0.
int MainFlow(const std::string& commandTail);

}  // namespace mover
