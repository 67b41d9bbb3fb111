#include "distribution/unpackhere.h"

#include "distribution/contents.h"
#include "distribution/leftovers.h"
#include "distribution/printable.h"
#include "distribution/unpack.h"
#include "distribution/unpacklock.h"

namespace dist {

bool UnpackInto(int fd, const Trailer& t, int dirfd, const std::string& program, std::string* err, bool unnamedFiles) {
  // Both would clear and use the same temporary names.
  const int lock = LockForUnpacking(dirfd, err);
  if (lock < 0) return false;
  struct Unlock {
    int dir, lock;
    ~Unlock() { UnlockUnpacking(dir, lock); }
  } unlock{dirfd, lock};
  NameSet names;
  Contents contents;
  if (!ReadContents(fd, t, program, nullptr, dirfd, names, contents, err)) {
    *err += "; nothing was written";
    return false;
  }
  if (contents.refused > 0) {
    *err = "refused " + std::to_string(contents.refused) + " of " + std::to_string(contents.entries) +
           " entries; nothing was written";
    return false;
  }
  // Only a whole archive clears what killed runs left; a leftover that
  // stays does no harm to this run, so it is named and the run goes on.
  std::string note;
  if (!RemoveLeftovers(dirfd, &note)) Say(stderr, program, note);
  note.clear();
  const bool ok = UnpackArchive(fd, t, dirfd, names, &note, err, unnamedFiles);
  if (!note.empty()) Say(stderr, program, note);
  return ok;
}

}  // namespace dist
