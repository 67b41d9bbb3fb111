#include "distribution/entrycheck.h"

#include <archive_entry.h>

#include "distribution/sha256.h"

namespace dist {

std::string JoinedPath(const std::vector<std::string>& parts, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) s += '/';
    s += parts[i];
  }
  return s;
}

bool SplitEntryPath(std::string_view path, std::vector<std::string>& parts, std::string* why) {
  parts.clear();
  if (path.empty()) {
    *why = "it has no name";
    return false;
  }
  if (path[0] == '/') {
    *why = "its path is absolute";
    return false;
  }
  // What a call of the file system takes as one path: a longer one could
  // be unpacked where its directories are missing, and not where they are.
  if (path.size() > kMostPathBytes) {
    *why = "its path is longer than a file system takes (" + std::to_string(kMostPathBytes) + " bytes)";
    return false;
  }
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    if (part == "..") {
      *why = "its path climbs out with \"..\"";
      return false;
    }
    if (part.size() > 255) {
      *why = "a part of its name is longer than a file system takes (255 bytes)";
      return false;
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    pos = slash + 1;
  }
  // A directory of such a name would be taken for a leftover's place: it
  // could stand where a file is written under its temporary name, or where
  // the lock of unpackings goes.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].starts_with(kPartPrefix)) continue;
    *why = i + 1 == parts.size() ? "its name is one that the unpacker keeps for its temporary files"
                                 : "a directory of its path has a name that the unpacker keeps for its temporary files";
    return false;
  }
  return true;
}

std::string RefusalOf(struct archive_entry* e, std::vector<std::string>& parts) {
  parts.clear();
  const char* path = archive_entry_pathname(e);
  if (!path) return "its name cannot be read";
  std::string why;
  if (!SplitEntryPath(path, parts, &why)) return why;
  if (archive_entry_hardlink(e)) return "it is a hard link";
  switch (archive_entry_filetype(e)) {
    case AE_IFREG:
      if (parts.empty()) return "a file cannot take the place of the current directory";
      // A file mostly of holes could fill the disk from a few bytes.
      if (archive_entry_sparse_count(e) > 0) return "it is a sparse file";
      return {};
    case AE_IFDIR:
      return {};
    case AE_IFLNK:
      return "it is a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
      return "it is a device";
    case AE_IFIFO:
      return "it is a FIFO";
    case AE_IFSOCK:
      return "it is a socket";
    default:
      return "it is neither a regular file nor a directory";
  }
}

std::string RefusedLine(struct archive_entry* e, const std::string& why) {
  const char* path = archive_entry_pathname(e);
  return "refused " + (path ? std::string(path) : std::string("(unreadable name)")) + ": " + why;
}

std::string PartName(const std::string& name) {
  std::string part = std::string(kPartPrefix) + name;
  if (part.size() <= 255) return part;
  // Too long for the file system: a digest of the name stands for it.
  Sha256 sha;
  sha.Update(name.data(), name.size());
  return std::string(kPartPrefix) + DigestHex(sha.Final()).substr(0, 32);
}

}  // namespace dist
