// The host's steady clock, for deadlines and ages inside one run.
#pragma once

#include <cstdint>

namespace dos::detail {

int64_t MonotonicNs();

}  // namespace dos::detail
