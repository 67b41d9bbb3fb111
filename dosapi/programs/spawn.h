// Starting a host program and waiting for it: the common ground of DOS's
// program start and of the command interpreter.
#pragma once

#include <string>
#include <vector>

#include "dosapi/dos.h"

namespace dos::detail {

// Runs the host file `path` with `args` (argv[1] on), standard output
// going to `stdoutFd` when it is not -1. A script without execute
// permission runs through its "#!" line. Waits; *exitCode is the child's
// exit status (128 + the signal when a signal ended it).
Result RunHost(const std::string& path, const std::vector<std::string>& args, int stdoutFd, int& exitCode);

// Splits a command tail at blanks; a carriage return ends it.
std::vector<std::string> SplitTail(std::string_view tail);

}  // namespace dos::detail
