// The host's steady clock, for deadlines and ages inside one run. It lives
// with the console, its main user (key waits, delays, frames); the drive
// layer's scans use it too, for the age of a directory's reading.
#pragma once

#include <cstdint>

namespace dos::detail {

int64_t MonotonicNs();

}  // namespace dos::detail
