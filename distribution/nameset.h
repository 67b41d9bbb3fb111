// The names that an archive's entries take, gathered while the archive is
// looked at before anything is written, so that entries that could not all
// be unpacked are refused first: a name twice, a file and a directory of
// one name, a path below a file, and (unpacking) a place in the current
// directory taken by something that an entry cannot replace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dist {

// A distribution's folder is flat and holds 8.3 names: an archive with more
// names (entries and the directories that their paths imply) or more bytes
// of names than this is refused, and the memory the names take stays small
// whatever an archive declares.
inline constexpr size_t kMostNames = 65536;
inline constexpr size_t kMostNameBytes = size_t{2} << 20;

class NameSet {
 public:
  NameSet();

  enum class Added { kFine, kRefused, kTooMany };

  // Takes in an entry's path components (parts, not empty), a directory
  // when dir is set. kRefused, with *why, when it clashes with an earlier
  // entry or, with root not -1, when its place below the directory root is
  // taken by a symbolic link, by a directory where a file must go or by
  // something else where a directory must be. kTooMany, with *why, when
  // the bounds above are passed; nothing more may be added then.
  Added Add(const std::vector<std::string>& parts, bool dir, int root, std::string* why);

  // True the first time it is asked for the directory of the first count
  // components of parts (one that Add took in): its leftovers are then
  // removed before the first file is written there.
  bool FirstWriteIn(const std::vector<std::string>& parts, size_t count);

 private:
  enum Kind : uint8_t { kFile, kDir, kImpliedDir };
  enum Place : uint8_t { kUnknown, kAbsent, kDirectory };
  // A name, known by its directory's node and its last component, so that
  // a path's names are found in one pass over it, however deep it goes.
  struct Node {
    uint32_t offset = 0;  // of its whole path in names_
    uint32_t length = 0;  // of its whole path
    uint32_t parent = 0;  // its directory's node + 1, 0 for the current directory
    uint32_t hash = 0;    // of parent and last component
    uint32_t last = 0;    // length of its last component, the end of its path
    Kind kind = kFile;
    Place place = kUnknown;
    bool written = false;
  };

  // The node + 1 of the component name in the directory of node + 1
  // parent, 0 when there is none.
  uint32_t Find(uint32_t parent, std::string_view name, uint32_t hash) const;
  // A new node for the last component of names_[offset, offset + length);
  // its node + 1, or 0 (and full_ set) when the bounds are reached.
  uint32_t Insert(uint32_t parent, uint32_t offset, uint32_t length, uint32_t last, uint32_t hash, Kind kind);
  void Grow();
  std::string PlaceOfDirectory(int root, Node& dir, const Node* parent);

  std::string names_;            // every entry's path, '/' between components
  std::vector<Node> nodes_;      // in the order they were added
  std::vector<uint32_t> slots_;  // node + 1, 0 for a free slot
  bool full_ = false;
};

}  // namespace dist
