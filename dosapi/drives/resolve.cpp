#include "dosapi/drives/resolve.h"

#include "dosapi/drives/dirtable.h"

namespace dos::detail {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int LetterIndex(char c) { return (c & 0x1F) - 1; }

// A failed walk on a drive whose directory has gone is the drive's fault.
Result PathNotFound(int drive) {
  if (!DriveReady(drive)) return Critical(kDriveNotReady);
  return Result::Error(kPathNotFound);
}

}  // namespace

DirStamp StampOf(const DosPath& p) {
  return p.dirKnown ? StampDirFrom(p.dirHost, p.dirSt) : StampDir(p.dirHost);
}

std::string_view Asciz(std::string_view path) {
  size_t nul = path.find('\0');
  return nul == std::string_view::npos ? path : path.substr(0, nul);
}

int DriveOfPath(std::string_view path) {
  path = Asciz(path);
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsLetter(path[0])) return -1;
    int d = LetterIndex(path[0]);
    return drives[d].mapped ? d : -1;
  }
  return currentDrive;
}

Result Resolve(std::string_view path, DosPath& p) {
  path = Asciz(path);
  p = DosPath();
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsLetter(path[0])) return Result::Error(kInvalidDrive);
    p.drive = LetterIndex(path[0]);
    path.remove_prefix(2);
  } else {
    p.drive = currentDrive;
  }
  if (p.drive < 0 || p.drive >= kDrives || !drives[p.drive].mapped) return Result::Error(kInvalidDrive);
  if (drives[p.drive].notReady) return Critical(kDriveNotReady);
  if (!path.empty() && path[0] == '\\') {
    path.remove_prefix(1);
  } else {
    p.dirs = drives[p.drive].cwd;
  }
  // Split into components; the last one is the name.
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  std::string_view last = parts.back();
  parts.pop_back();
  if (last.empty() && !parts.empty()) {
    // "DIR\": the name is empty after a separator.
    p.trailingSlash = true;
  }
  std::string dirHost = HostOf(p.drive, p.dirs);
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (p.dirs.empty()) return Result::Error(kPathNotFound);
      p.dirs.pop_back();
      dirHost = HostOf(p.drive, p.dirs);
      p.dirKnown = false;
      continue;
    }
    std::string dos;
    if (NormalizeName(part, dos) != NameForm::kOk) return Result::Error(kPathNotFound);
    std::string host;
    struct stat st;
    if (!FindHost(dirHost, dos, host, &st, p.dirKnown ? &p.dirSt : nullptr)) return PathNotFound(p.drive);
    if (!S_ISDIR(st.st_mode)) return Result::Error(kPathNotFound);
    p.dirs.push_back({dos, host});
    dirHost = JoinHost(dirHost, host);
    p.dirKnown = true;
    p.dirSt = st;
  }
  if (last == "." || last == "..") {
    p.dirKnown = false;
    if (last == ".." && p.dirs.empty()) return Result::Error(kPathNotFound);
    if (last == "..") p.dirs.pop_back();
    dirHost = HostOf(p.drive, p.dirs);
    last = {};
  }
  p.dirHost = dirHost;
  p.typed = std::string(last);
  if (last.empty()) {
    struct stat st;
    if (stat(dirHost.c_str(), &st) != 0) return PathNotFound(p.drive);
    p.st = st;
    return Result::Ok();
  }
  p.form = NormalizeName(last, p.name);
  if (p.form == NameForm::kOk) {
    p.found = FindHost(dirHost, p.name, p.host, &p.st, p.dirKnown ? &p.dirSt : nullptr);
    // A directory the walk has just seen proves the drive is there.
    if (!p.found && !p.dirKnown && !DriveReady(p.drive)) return Critical(kDriveNotReady);
  }
  if (p.form != NameForm::kOk && p.name.empty()) p.name = std::string(last);
  return Result::Ok();
}

}  // namespace dos::detail
