/*
 * Keeps the names of an archive's entries as a tree and refuses those that clash with each other
 * or, when a root directory is given, with what is on disk. A node is found by its parent's id and
 * its last component through an open-addressed hash table. Ids are the node's index plus one, so 0
 * can mean both an empty slot and the top of the tree. Add fills the tree, and FirstWriteIn walks
 * it to mark directories as written. Once full_ is set, every further Add ends in kTooMany.
 */
#include "distribution/nameset.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "distribution/entrycheck.h"

namespace dist {
namespace {

// FNV-1a of a component, begun from its directory's node.
uint32_t Hash(uint32_t parent, std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  // The parent's four bytes go in first, so equal names in different directories hash apart.
  for (int i = 0; i < 4; ++i) h = (h ^ ((parent >> (8 * i)) & 0xff)) * 1099511628211ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

// The slot count must stay a power of two, because hash & mask stands in for a remainder.
NameSet::NameSet() : slots_(1024) {
  // Only the pages written to take memory.
  names_.reserve(kMostNameBytes);
}

uint32_t NameSet::Find(uint32_t parent, std::string_view name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  // Probing ends at an empty slot, and Insert keeps at least a quarter of the slots empty, so the
  // loop ends.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t id = slots_[i];
    if (id == 0) return 0;
    const Node& n = nodes_[id - 1];
    // The cheap comparisons come first. The text compared is the last component: DATA/A.DAT at
    // offset 100 has length 10 and last 5, so A.DAT begins at 105.
    if (n.hash == hash && n.parent == parent &&
        std::string_view(names_).substr(n.offset + n.length - n.last, n.last) == name) {
      return id;
    }
  }
}

void NameSet::Grow() {
  std::vector<uint32_t> old(slots_.size() * 2);
  // After the swap slots_ is the empty table of double size and old holds the ids to place again.
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (uint32_t id : old) {
    if (id == 0) continue;
    size_t i = nodes_[id - 1].hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = id;
  }
}

uint32_t NameSet::Insert(uint32_t parent, uint32_t offset, uint32_t length, uint32_t last, uint32_t hash, Kind kind) {
  if (nodes_.size() == kMostNames) {
    full_ = true;
    return 0;
  }
  // Grows before the table is more than three quarters full: 1024 slots hold 768 names, and the
  // 769th doubles them.
  if ((nodes_.size() + 1) * 4 > slots_.size() * 3) Grow();
  Node& n = nodes_.emplace_back();
  n.offset = offset;
  n.length = length;
  n.parent = parent;
  n.hash = hash;
  n.last = last;
  n.kind = kind;
  const auto id = static_cast<uint32_t>(nodes_.size());
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = id;
  return id;
}

// What stands in the place of a directory that an entry needs, known to be
// free of links up to its parent.
std::string NameSet::PlaceOfDirectory(int root, Node& dir, const Node* parent) {
  if (dir.place != kUnknown) return {};
  // Nothing can exist below an absent directory, so no system call is needed.
  if (parent && parent->place == kAbsent) {
    dir.place = kAbsent;
    return {};
  }
  const std::string path = names_.substr(dir.offset, dir.length);
  struct stat st;
  if (fstatat(root, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return path + ": cannot be examined: " + std::strerror(errno);
    dir.place = kAbsent;
    return {};
  }
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link here, which the unpacker does not follow";
  if (!S_ISDIR(st.st_mode)) return path + " is in the way here: it is not a directory";
  dir.place = kDirectory;
  return {};
}

NameSet::Added NameSet::Add(const std::vector<std::string>& parts, bool dir, int root, std::string* why) {
  const std::string path = JoinedPath(parts, parts.size());
  if (!full_ && names_.size() + path.size() > kMostNameBytes) full_ = true;
  // The path is stored once, and the directories above share its text as prefixes: for A/B/C, A
  // has length 1 and A/B has length 3, both at this offset.
  const auto offset = static_cast<uint32_t>(names_.size());
  if (!full_) names_ += path;
  // The directories above it: none may be a file of the archive, and none
  // may be taken here by anything but a directory.
  uint32_t parent = 0;
  uint32_t length = 0;
  for (size_t i = 0; !full_ && i + 1 < parts.size(); ++i) {
    length += static_cast<uint32_t>(parts[i].size() + (i > 0));
    const uint32_t hash = Hash(parent, parts[i]);
    uint32_t id = Find(parent, parts[i], hash);
    if (id && nodes_[id - 1].kind == kFile) {
      *why = path.substr(0, length) + " is a file in this archive, so nothing can be below it";
      return Added::kRefused;
    }
    // Insert gives 0 only when the set is full; the loop ends and the test of full_ below reports
    // it.
    if (!id && !(id = Insert(parent, offset, length, static_cast<uint32_t>(parts[i].size()), hash, kImpliedDir))) {
      break;
    }
    // A negative root asks only for the checks within the archive. Going from the top down means
    // that each parent is known to be no link before its child is examined.
    if (root >= 0) {
      *why = PlaceOfDirectory(root, nodes_[id - 1], parent ? &nodes_[parent - 1] : nullptr);
      if (!why->empty()) return Added::kRefused;
    }
    parent = id;
  }
  uint32_t id = 0;
  if (!full_) {
    const uint32_t hash = Hash(parent, parts.back());
    id = Find(parent, parts.back(), hash);
    if (id) {
      Node& n = nodes_[id - 1];
      // A directory first known from a longer path may get an entry of its own once: A/B and then
      // A is fine, but a second A is a duplicate.
      if (n.kind == kImpliedDir && dir) {
        n.kind = kDir;  // named by a path before, now an entry of its own
      } else {
        *why = (n.kind == kFile) == !dir ? "the archive holds this name twice"
                                         : "the archive holds a file and a directory of this name";
        return Added::kRefused;
      }
    } else {
      id = Insert(parent, offset, static_cast<uint32_t>(path.size()), static_cast<uint32_t>(parts.back().size()), hash,
                  dir ? kDir : kFile);
    }
  }
  if (full_) {
    *why = "it holds more than " + std::to_string(kMostNames) + " names or " + std::to_string(kMostNameBytes >> 20) +
           " MiB of names, far more than a distribution's folder";
    return Added::kTooMany;
  }
  if (root < 0) return Added::kFine;
  const Node* above = parent ? &nodes_[parent - 1] : nullptr;
  if (dir) {
    *why = PlaceOfDirectory(root, nodes_[id - 1], above);
  } else if (!above || above->place != kAbsent) {
    // Only a directory blocks a file here. With NOFOLLOW a link to a directory does not count as
    // one, and below an absent directory the call is skipped.
    struct stat st;
    if (fstatat(root, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      *why = path + " is in the way here: it is a directory";
    }
  }
  // The result is read from *why, which nothing above clears for a file at the top level, so the
  // caller must pass it in empty.
  return why->empty() ? Added::kFine : Added::kRefused;
}

// True once for each known directory, on the first call that names it. An unknown path or a count
// of 0 gives false.
bool NameSet::FirstWriteIn(const std::vector<std::string>& parts, size_t count) {
  uint32_t id = 0;
  for (size_t i = 0; i < count; ++i) {
    id = Find(id, parts[i], Hash(id, parts[i]));
    if (!id) return false;
  }
  if (!id || nodes_[id - 1].written) return false;
  nodes_[id - 1].written = true;
  return true;
}

}  // namespace dist
