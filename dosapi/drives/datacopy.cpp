/*
 * Moves bytes with two loops run in turn, both advancing the descriptors' own positions, so the
 * second needs no count from the first.
 */
#include "dosapi/drives/datacopy.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace dos::detail {
namespace {

// Shared by all calls, so two threads must not copy at once.
alignas(4096) char buffer[64 * 1024];

}  // namespace

bool CopyRest(int from, int to) {
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;  // not between these two: through the buffer, from where it stopped
  }
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // A short write is carried on: 4096 of 65536 taken leaves 61440 to write from buffer + 4096.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(to, buffer + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
  }
}

}  // namespace dos::detail
