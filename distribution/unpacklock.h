// The lock that unpackings in one directory take turns by: a lock file in
// the directory, held while the unpacking writes there and removed after.
// Not a lock on the directory itself: the installer holds that one on its
// temporary directory while the archive program it started unpacks there.
#pragma once

#include <string>

namespace dist {

// The lock file's name, under the temporary prefix (entrycheck.h): no
// archive may hold it, and the installer's mover leaves it alone.
inline constexpr const char* kLockName = ".corv-part.lock";

// Takes the lock of the directory dirfd, waiting while another unpacking
// holds it. The descriptor of the lock file, or -1 with *err.
int LockForUnpacking(int dirfd, std::string* err);

// Gives the lock back: removes the lock file, then closes it.
void UnlockUnpacking(int dirfd, int lock);

}  // namespace dist
