// What corv-mkdist may replace or clear: an existing DEST only when it is a
// distribution exactly as corv-mkdist builds it, and hidden build
// directories only when the run that made them has ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dist {

// A directory's entries as they stand: enough to tell that nothing in it
// was added, removed, written or replaced since.
struct DirState {
  ino_t ino = 0;
  struct Item {
    std::string name;
    ino_t ino;
    mode_t mode;
    off_t size;
    int64_t mtimeNs;
    int64_t ctimeNs;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items;  // sorted by name
  bool operator==(const DirState&) const = default;
};

// Reads the state of the directory at path (not through a symbolic link).
// False, with *err, when it cannot be read.
bool ReadDirState(const std::string& path, DirState& state, std::string* err);

// Empty when dest is a distribution as corv-mkdist builds it: a directory
// holding the four archives, whole and verified, the two texts and the
// three programs, all regular files, and nothing else; state then holds
// its state. Otherwise why it is left as it is.
std::string WhyNotReplace(const std::string& dest, DirState& state);

// The hidden name that a build of the directory named base is made under
// beside it (for mkdtemp), and whether a name is one of them.
std::string BuildDirTemplate(const std::string& base);
bool IsBuildDirName(const std::string& name, const std::string& base);

// Removes, in the directory parent, the build directories of base that
// killed runs left: each that no running build holds locked, and only when
// it holds nothing but files of a distribution's names.
void RemoveKilledBuilds(int parent, const std::string& base);

// Removes a directory of a distribution's files: those names, then itself.
void RemoveDistribution(const std::string& dir);

}  // namespace dist
