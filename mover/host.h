// What multitasking host the mover runs under, asked through the DOS
// multiplex interrupt and the environment.
#pragma once

#include <cstdint>
#include <string>

namespace mover {

// -1 Windows enhanced mode (version set), 1 task switcher, 2 Windows
// standard mode, 0 none.
int16_t DetectHost(float& version);
int16_t VirtualMachineNumber();

// A single-precision number in its shortest form with up to seven
// significant digits: 3.1, 3.11, 4.
std::string ShortestNumber(float value);

// The line that tells the host (code page 437, without its line end), or
// an empty text when there is nothing to tell.
std::string HostLine();

}  // namespace mover
