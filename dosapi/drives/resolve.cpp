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

// The holding directories of the last absolute paths walked: the paths of
// a move all lead into the same two directories, and are not walked again
// while no table has gone since and the last directory's table is current
// (the watches tell of any move of a directory on the way).
struct Walked {
  std::string text;  // the path up to its last "\", drive letter first
  std::string root;  // the drive's host directory then
  std::vector<Level> dirs;
  std::string dirHost;
  uint64_t generation = 0;
};
constexpr int kWalked = 4;
Walked walked[kWalked];
int nextWalked = 0;

Result ResolveName(std::string_view last, DosPath& p, Look look);

// The tables' generation when the walk in hand began: a table that went
// during the walk may have held one of its levels.
uint64_t generationAtWalk = 0;

bool WalkedBefore(std::string_view text, int drive, DosPath& p) {
  for (const Walked& w : walked) {
    if (w.text != text || w.root != drives[drive].host) continue;
    if (!KeptDirStatus(w.dirHost, p.dirSt) || w.generation != TablesGeneration()) return false;
    p.dirs = w.dirs;
    p.dirHost = w.dirHost;
    p.dirKnown = true;
    return true;
  }
  return false;
}

void NoteWalked(std::string_view text, const DosPath& p) {
  Walked& w = walked[nextWalked];
  nextWalked = (nextWalked + 1) % kWalked;
  w.text = text;
  w.root = drives[p.drive].host;
  w.dirs = p.dirs;
  w.dirHost = p.dirHost;
  w.generation = generationAtWalk;
}

}  // namespace

DirStamp StampOf(const DosPath& p) { return p.dirKnown ? StampDirFrom(p.dirHost, p.dirSt) : StampDir(p.dirHost); }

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

Result Resolve(std::string_view path, DosPath& p, Look look) {
  path = Asciz(path);
  p = DosPath();
  // An absolute path with a drive letter and a name: its directory may
  // have been walked just before.
  const size_t lastSep = path.rfind('\\');
  std::string_view dirText, leaf;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\' && lastSep != std::string_view::npos) {
    leaf = path.substr(lastSep + 1);
    if (!leaf.empty() && leaf != "." && leaf != "..") dirText = path.substr(0, lastSep + 1);
  }
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsLetter(path[0])) return Result::Error(kInvalidDrive);
    p.drive = LetterIndex(path[0]);
    path.remove_prefix(2);
  } else {
    p.drive = currentDrive;
  }
  if (p.drive < 0 || p.drive >= kDrives || !drives[p.drive].mapped) return Result::Error(kInvalidDrive);
  if (drives[p.drive].notReady) return Critical(kDriveNotReady);
  if (!dirText.empty() && WalkedBefore(dirText, p.drive, p)) {
    return ResolveName(leaf, p, look);
  }
  generationAtWalk = TablesGeneration();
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
    if (!FindHost(dirHost, dos, host, &st)) {
      return PathNotFound(p.drive);
    }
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
  if (last.empty()) {
    struct stat st;
    if (stat(dirHost.c_str(), &st) != 0) return PathNotFound(p.drive);
    p.st = st;
    return Result::Ok();
  }
  if (!dirText.empty() && p.dirKnown) NoteWalked(dirText, p);
  return ResolveName(last, p, look);
}

namespace {

// For a name not found: a directory the walk has just seen proves the
// drive is there, and so does one that a current table holds (its watch
// would have told of its going), as the root of a drive, which no walk
// passes, is for every name looked up in it.
bool HeldDirThere(const DosPath& p) {
  struct stat st;
  if (!drives[p.drive].notReady && KeptDirStatus(p.dirHost, st)) return true;
  return DriveReady(p.drive);
}

// The last name of a path whose holding directory is known.
Result ResolveName(std::string_view last, DosPath& p, Look look) {
  p.typed = std::string(last);
  p.form = NormalizeName(last, p.name);
  if (p.form == NameForm::kOk) {
    p.found = FindHost(p.dirHost, p.name, p.host, &p.st, look, &p.seen);
    if (!p.found && !p.dirKnown && !HeldDirThere(p)) return Critical(kDriveNotReady);
  }
  if (p.form != NameForm::kOk && p.name.empty()) p.name = std::string(last);
  return Result::Ok();
}

}  // namespace

}  // namespace dos::detail
