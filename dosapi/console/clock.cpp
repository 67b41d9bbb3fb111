/*
 * Reads the monotonic clock as a single signed 64-bit count of nanoseconds.
 */
#include "dosapi/console/clock.h"

#include <ctime>

namespace dos::detail {

int64_t MonotonicNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace dos::detail
