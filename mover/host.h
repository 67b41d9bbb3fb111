#pragma once

#include <cstdint>

namespace mover {

// -1 Windows enhanced mode (version set), 1 task switcher, 2 Windows
// standard mode, 0 none.
int16_t DetectHost(float& version);
int16_t VirtualMachineNumber();

}  // namespace mover
