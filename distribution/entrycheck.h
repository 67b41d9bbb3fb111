// What the archive program agrees to unpack: regular files (not sparse
// ones) and directories whose names stay inside the current directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct archive_entry;

namespace dist {

// The prefix of the names that files are written under before they are
// renamed into place, where they cannot be written unnamed (unpack.h) and
// when one replaces a file of its name. The names begin with a dot, so the installer's mover
// leaves them (they are hidden files there); what a killed run left goes
// when the next run starts (leftovers.h).
inline constexpr std::string_view kPartPrefix = ".corv-part.";

// The longest path an entry may have, in bytes: a host path's limit.
inline constexpr size_t kMostPathBytes = 4095;

// Splits an entry's path into its components, "." and empty ones dropped.
// False, with *why, for an empty or absolute path, a path or a component
// longer than a file system takes, a "..", or a component that begins as the
// unpacker's own temporary names do (kPartPrefix). An empty
// result is the current directory itself.
bool SplitEntryPath(std::string_view path, std::vector<std::string>& parts, std::string* why);

// The first count components of parts joined by "/", as messages name a
// path and the name set keys it.
std::string JoinedPath(const std::vector<std::string>& parts, size_t count);

// Empty when the entry may be unpacked; otherwise why it is refused.
// parts receives its path's components.
std::string RefusalOf(struct archive_entry* e, std::vector<std::string>& parts);

// "refused NAME: why", the line that names a refused entry (printed
// through Say, which escapes the name's control characters).
std::string RefusedLine(struct archive_entry* e, const std::string& why);

// The temporary name that a file of this name is written under, in the
// same directory: the same on every run, so that a later run replaces what
// a killed one left.
std::string PartName(const std::string& name);

}  // namespace dist
