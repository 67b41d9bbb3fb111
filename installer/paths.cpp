/*
 * Turns paths as the user types them into full DOS paths and answers questions about entries and
 * drives. FullPath is the centre: it upper-cases with ToUpper, adds the current drive and
 * directory where they are missing, and DriveOf reads its first letter. Results for relative paths
 * therefore change with the current directory.
 */
#include "installer/paths.h"

#include <vector>

namespace installer {

namespace {

constexpr uint16_t kAnyEntry = 0x3F;

bool HasDrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

char DriveLetter(int drive) { return static_cast<char>('A' + drive); }

}  // namespace

bool Exists(const std::string& name) {
  // A search record of its own: a scan in progress elsewhere is left alone.
  dos::SearchRecord record;
  return dos::FindFirst(name, kAnyEntry, record).ok();
}

std::string ToUpper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The fixed range keeps the result independent of the locale and leaves bytes above 127 alone.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string FullPath(const std::string& path) {
  const std::string upper = ToUpper(path);
  char letter = DriveLetter(dos::CurrentDrive());
  std::string rest = upper;
  if (HasDrive(upper)) {
    letter = upper[0];
    rest = upper.substr(2);
  }
  std::vector<std::string> names;
  if (rest.empty() || rest[0] != '\\') {
    std::string dir;
    // The current directory comes without drive or leading "\", and is empty for a root. In
    // C:\CORV, "SUB\..\A.TXT" becomes "CORV\SUB\..\A.TXT" and in the end C:\CORV\A.TXT. If it
    // cannot be read, the path counts from the root.
    if (dos::GetCurrentDir(letter - 'A' + 1, dir).ok()) rest = dir.empty() ? rest : dir + "\\" + rest;
  } else {
    rest.erase(0, 1);
  }
  // Noted before the split, which drops empty names and with them the final "\".
  const bool trailing = !rest.empty() && rest.back() == '\\';
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find('\\', pos);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    // A ".." removes the name before it, but not a ".." that was kept: C:\..\..\X stays as it is.
    if (name == ".." && !names.empty() && names.back() != "..") {
      names.pop_back();
    } else {
      names.push_back(name);
    }
  }
  std::string full = std::string(1, letter) + ":\\";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) full += '\\';
    full += names[i];
  }
  if (trailing && !names.empty()) full += '\\';
  return full;
}

uint8_t DriveOf(const std::string& path) { return static_cast<uint8_t>(FullPath(path)[0] - 64); }

int32_t FreeKilobytes(int drive) {
  const dos::DiskFree free = dos::GetDiskFree(drive);
  // An invalid drive gives -1, which the division below rounds to 0. The product is formed in 64
  // bits so that large drives do not overflow: 8 sectors of 512 bytes in 1000 clusters are 4096000
  // bytes, or 4000 kilobytes.
  const int64_t bytes =
      free.sectorsPerCluster == 0xFFFF ? -1 : int64_t{free.sectorsPerCluster} * free.bytesPerSector * free.freeClusters;
  return static_cast<int32_t>(bytes / 1024);
}

}  // namespace installer
