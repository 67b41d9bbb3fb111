#pragma once

#include <string>

namespace mover {

// One whole run on the given command tail (the host arguments joined by
// single blanks). Returns the exit code, always 0.
int MainFlow(const std::string& commandTail);

// The program around one run: the drives from DOS_DRIVES, the console
// started, the run on the host arguments, and the terminal given back on
// every way out. Returns the exit code.
int RunProgram(int argc, char** argv);

}  // namespace mover
