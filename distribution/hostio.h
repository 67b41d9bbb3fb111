// Small host I/O helpers of the distribution tools: whole reads and writes
// that resume after short transfers and interrupted calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace dist {

// Reads up to size bytes at offset; the count read (short only at the end
// of the file), or -1 with errno set.
ssize_t ReadAt(int fd, void* buf, size_t size, off_t offset);

// Writes all size bytes; false with errno set.
bool WriteAll(int fd, const void* buf, size_t size);

// "NAME: reason" for the last failed call.
std::string ErrnoText(const std::string& name);

}  // namespace dist
