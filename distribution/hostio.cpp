/*
 * Repeats pread and write until the whole size is moved or a call fails, leaving the reason in
 * errno, which ErrnoText must read before another call changes it.
 */
#include "distribution/hostio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dist {

ssize_t ReadAt(int fd, void* buf, size_t size, off_t offset) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < size) {
    // The descriptor's own position is neither used nor moved.
    ssize_t n = pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const void* buf, size_t size) {
  const char* p = static_cast<const char*>(buf);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // No progress and no errno: trying again could loop forever, so it becomes an I/O error.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string ErrnoText(const std::string& name) { return name + ": " + std::strerror(errno); }

}  // namespace dist
