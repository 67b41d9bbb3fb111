#include "distribution/nameset.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "distribution/entrycheck.h"

namespace dist {
namespace {

uint64_t Hash(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

NameSet::NameSet() : slots_(1024) {
  // Only the pages written to take memory.
  names_.reserve(kMostNameBytes);
}

NameSet::Slot* NameSet::Find(std::string_view name) {
  const size_t mask = slots_.size() - 1;
  for (size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.length == 0) return nullptr;
    if (std::string_view(names_).substr(s.offset, s.length) == name) return &s;
  }
}

void NameSet::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.length == 0) continue;
    size_t i = Hash(std::string_view(names_).substr(s.offset, s.length)) & mask;
    while (slots_[i].length != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

NameSet::Slot* NameSet::Insert(uint32_t offset, uint32_t length, Kind kind) {
  if (used_ == kMostNames) {
    full_ = true;
    return nullptr;
  }
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  const std::string_view name = std::string_view(names_).substr(offset, length);
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(name) & mask;
  while (slots_[i].length != 0) i = (i + 1) & mask;
  ++used_;
  Slot& s = slots_[i];
  s.offset = offset;
  s.length = length;
  s.kind = kind;
  return &s;
}

// What stands in the place of a directory that an entry needs, known to be
// free of links up to its parent.
std::string NameSet::PlaceOfDirectory(int root, Slot& dir, const Slot* parent) {
  if (dir.place != kUnknown) return {};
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
  const auto offset = static_cast<uint32_t>(names_.size());
  if (!full_) names_ += path;
  // The directories above it: none may be a file of the archive, and none
  // may be taken here by anything but a directory.
  Slot* parent = nullptr;
  uint32_t length = 0;
  for (size_t i = 0; !full_ && i + 1 < parts.size(); ++i) {
    length += static_cast<uint32_t>(parts[i].size() + (i > 0));
    const std::string_view prefix = std::string_view(names_).substr(offset, length);
    Slot* s = Find(prefix);
    if (s && s->kind == kFile) {
      *why = std::string(prefix) + " is a file in this archive, so nothing can be below it";
      return Added::kRefused;
    }
    if (!s && !(s = Insert(offset, length, kImpliedDir))) break;
    if (root >= 0) {
      *why = PlaceOfDirectory(root, *s, parent);
      if (!why->empty()) return Added::kRefused;
    }
    parent = s;
  }
  Slot* s = full_ ? nullptr : Find(path);
  if (s) {
    if (s->kind == kImpliedDir && dir) {
      s->kind = kDir;  // named by a path before, now an entry of its own
    } else {
      *why = (s->kind == kFile) == !dir ? "the archive holds this name twice"
                                        : "the archive holds a file and a directory of this name";
      return Added::kRefused;
    }
  } else if (!full_) {
    s = Insert(offset, static_cast<uint32_t>(path.size()), dir ? kDir : kFile);
  }
  if (full_) {
    *why = "it holds more than " + std::to_string(kMostNames) + " names or " + std::to_string(kMostNameBytes >> 20) +
           " MiB of names, far more than a distribution's folder";
    return Added::kTooMany;
  }
  if (root < 0) return Added::kFine;
  if (dir) {
    *why = PlaceOfDirectory(root, *s, parent);
  } else if (!parent || parent->place != kAbsent) {
    struct stat st;
    if (fstatat(root, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      *why = path + " is in the way here: it is a directory";
    }
  }
  return why->empty() ? Added::kFine : Added::kRefused;
}

bool NameSet::FirstWriteIn(const std::vector<std::string>& parts, size_t count) {
  Slot* s = Find(JoinedPath(parts, count));
  if (!s || s->written) return false;
  s->written = true;
  return true;
}

}  // namespace dist
