// The drive mapping of DOS_DRIVES, the current drive and each drive's
// current directory, kept in step with the host working directory.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/drive_state.h"
#include "dosapi/drives/staging.h"

namespace dos {
namespace detail {

Drive drives[kDrives];
// Zero-based, so 2 is C; the DOS-style calls that take 0 for the current drive subtract one first.
int currentDrive = 2;

namespace {

CriticalHandler criticalHandler = nullptr;

std::string HostCwd() {
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Resolves symbolic links so that a drive root can be compared with what getcwd reports; a path
// that cannot be resolved comes back unchanged.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return path;
  return buf;
}

std::string Trimmed(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Nineteen digits stay below 2^64, so the length check alone rules out overflow. On a bad
// character the value is left partly built.
bool ParseBytes(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// The entry as the one line of the message shows it: a control character
// (a line end pasted into the variable) as \xNN.
std::string Shown(std::string_view entry) {
  std::string shown;
  for (char c : entry) {
    // Unsigned, so that bytes from 0x80 up compare above 0x20 and pass through unescaped.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      shown += c;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", u);
    shown += hex;
  }
  return shown;
}

// Returns false in every case, so a parser can report and leave in one statement; err may be null.
bool Fail(std::string* err, std::string_view entry, const char* why) {
  if (err) *err = "DOS_DRIVES: bad entry \"" + Shown(entry) + "\": " + why;
  return false;
}

// Parses into `out`; every entry is checked before anything is mapped.
bool ParseSpec(std::string_view spec, Drive (&out)[kDrives], std::string* err) {
  // The last entry sets the position one past the end, which stops the loop. Empty entries are
  // skipped, so a trailing ";" is accepted.
  size_t pos = 0;
  while (pos <= spec.size()) {
    size_t end = spec.find(';', pos);
    if (end == std::string_view::npos) end = spec.size();
    std::string_view entry = spec.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) return Fail(err, entry, "missing \"=\"");
    std::string_view letter = entry.substr(0, eq);
    char l = letter.size() == 1 ? letter[0] : '\0';
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
    if (l < 'A' || l > 'Z') return Fail(err, entry, "the drive must be one letter A-Z");
    Drive& d = out[l - 'A'];
    if (d.mapped) return Fail(err, entry, "the drive is mapped twice");
    std::string_view rest = entry.substr(eq + 1);
    size_t comma = rest.find(',');
    std::string dir(rest.substr(0, comma));
    if (dir.empty()) return Fail(err, entry, "no host directory");
    // Made absolute now, because SyncHostCwd later moves the host working directory and a relative
    // path would change its meaning.
    if (dir[0] != '/') dir = JoinHost(HostCwd(), dir);
    d.mapped = true;
    d.host = Trimmed(dir);
    // Each pass cuts off one option. A trailing comma leaves an empty option, which is refused as
    // unknown.
    while (comma != std::string_view::npos) {
      rest = rest.substr(comma + 1);
      comma = rest.find(',');
      std::string_view opt = rest.substr(0, comma);
      if (opt == "ro") {
        d.readOnly = true;
      } else if (opt.substr(0, 5) == "free=") {
        if (!ParseBytes(opt.substr(5), d.limit)) return Fail(err, entry, "free= needs a number of bytes");
        d.limited = true;
        d.available = d.limit;
      } else {
        return Fail(err, entry, "unknown option");
      }
    }
  }
  // A text of nothing but separators gets this far, yet the current drive needs at least one
  // mapped drive to land on.
  for (const Drive& d : out) {
    if (d.mapped) return true;
  }
  return Fail(err, spec, "no drive mapped");
}

// With HOME=/home/u this gives "C=/home/u;Z=/", so the whole host tree stays reachable; without a
// usable HOME, C is the root itself.
std::string DefaultSpec() {
  const char* home = std::getenv("HOME");
  std::string h = home ? Trimmed(home) : "";
  if (h.empty() || h == "/") return "C=/";
  return "C=" + h + ";Z=/";
}

// The directory chain of `hostDir` below a drive root, by DOS names;
// false when some level has no DOS name.
bool LevelsBelow(int drive, const std::string& rel, std::vector<Level>& levels) {
  levels.clear();
  size_t pos = 0;
  while (pos < rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string::npos) end = rel.size();
    std::string host = rel.substr(pos, end - pos);
    pos = end + 1;
    if (host.empty()) continue;
    // Each name is looked up in the directory formed by the levels already pushed, so the chain
    // has to be built from the root down.
    std::string dos = DosNameOf(HostOf(drive, levels), host);
    if (dos.empty()) return false;
    levels.push_back({dos, host});
  }
  return true;
}

// Picks the mapped drive whose root is the deepest one holding the host working directory. With
// C=/home/u and Z=/, a start in /home/u/src fits both, but C's root is longer, so C becomes
// current with "src" below it. On equal roots the lower letter wins.
void PlaceCurrentDrive() {
  std::string cwd = HostCwd();
  int best = -1;
  size_t bestLen = 0;
  std::string bestRel;
  for (int i = 0; i < kDrives; ++i) {
    if (!drives[i].mapped) continue;
    std::string root = Canonical(drives[i].host);
    // The closing slash keeps /home/u from matching /home/user2.
    std::string prefix = root == "/" ? "/" : root + "/";
    bool inside = cwd == root || cwd.compare(0, prefix.size(), prefix) == 0;
    if (inside && (best < 0 || root.size() > bestLen)) {
      best = i;
      bestLen = root.size();
      bestRel = cwd == root ? "" : cwd.substr(prefix.size());
    }
  }
  if (best >= 0) {
    currentDrive = best;
    // A failed lookup can leave a partial chain, so the drive falls back to its root.
    if (!LevelsBelow(best, bestRel, drives[best].cwd)) drives[best].cwd.clear();
  } else {
    for (int i = 0; i < kDrives; ++i) {
      if (drives[i].mapped) {
        currentDrive = i;
        break;
      }
    }
  }
  // Needed even when a drive matched, since a fallback to the root or to the first mapped drive
  // leaves the host somewhere else.
  SyncHostCwd();
}

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string HostOf(int drive, const std::vector<Level>& levels) {
  std::string path = drives[drive].host;
  for (const Level& l : levels) path = JoinHost(path, l.host);
  return path;
}

// To be called after the current drive or its directory chain changes; it does nothing while the
// current drive is unmapped.
void SyncHostCwd() {
  if (!drives[currentDrive].mapped) return;
  // A directory that has gone leaves the host where it was; the next
  // service on it reports the missing path.
  if (chdir(HostOf(currentDrive, drives[currentDrive].cwd).c_str()) != 0) {
    errno = 0;
  }
}

// Asks the host anew on each call, so a root that disappears or comes back is noticed. Both read
// and search permission are required.
bool DriveReady(int drive) {
  const Drive& d = drives[drive];
  if (d.notReady) return false;
  struct stat st;
  return stat(d.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(d.host.c_str(), R_OK | X_OK) == 0;
}

// The handler runs before the result is returned and cannot alter it; with no handler set, only
// the result is given.
Result Critical(uint16_t code) {
  if (criticalHandler) criticalHandler(code);
  return Result::Critical(code);
}

Result WriteFailure(int err) {
  if (err == EROFS) return Critical(kWriteProtect);
  if (err == EIO) return Critical(kWriteFault);
  return Critical(kGeneralFailure);
}

Result ReadFailure(int err) {
  if (err == EIO) return Critical(kReadFault);
  return Critical(kGeneralFailure);
}

// Stops at zero rather than wrapping when more is taken than is left; drives without free= are not
// counted.
void TakeSpace(int drive, uint64_t bytes) {
  Drive& d = drives[drive];
  if (d.limited) d.available = bytes > d.available ? 0 : d.available - bytes;
}

// Space given back may take the drive above its start value, as deleting
// a file that was there before does on a real disk.
void GiveSpace(int drive, uint64_t bytes) {
  Drive& d = drives[drive];
  // The room left is tested before adding, so the sum stops at the maximum instead of wrapping.
  if (d.limited) d.available = bytes > UINT64_MAX - d.available ? UINT64_MAX : d.available + bytes;
}

}  // namespace detail

using namespace detail;

// Parsing goes into a local table, so a refused text leaves the present mapping untouched. Once
// the drives are replaced, what was remembered about the old ones is dropped before
// PlaceCurrentDrive looks up DOS names under the new roots.
bool InitDrives(std::string_view drivesSpec, std::string* err) {
  std::string spec = drivesSpec.empty() ? DefaultSpec() : std::string(drivesSpec);
  Drive parsed[kDrives];
  if (!ParseSpec(spec, parsed, err)) return false;
  for (int i = 0; i < kDrives; ++i) drives[i] = std::move(parsed[i]);
  ForgetTables();
  ForgetClearedDirectories();
  PlaceCurrentDrive();
  return true;
}

// An unset variable and an empty one both select the default mapping; a bad one ends the program
// with status 2.
void InitFromEnvironment() {
  const char* spec = std::getenv("DOS_DRIVES");
  std::string err;
  if (!InitDrives(spec ? spec : "", &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    std::exit(2);
  }
}

void SetCriticalHandler(CriticalHandler handler) { criticalHandler = handler; }

int CurrentDrive() { return currentDrive; }

// Takes a zero-based index and checks the range first, so out-of-range numbers simply count as
// unmapped.
bool DriveMapped(int drive) { return drive >= 0 && drive < kDrives && drives[drive].mapped; }

// An unmapped drive is ignored without an error, so a caller has to compare CurrentDrive
// afterwards. The result is the highest mapped letter's number, at least 5: C alone gives 5, C and
// Z give 26.
int SelectDrive(int drive) {
  if (DriveMapped(drive) && drive != currentDrive) {
    currentDrive = drive;
    SyncHostCwd();
  }
  int letters = 5;
  for (int i = 0; i < kDrives; ++i) {
    if (drives[i].mapped && i + 1 > letters) letters = i + 1;
  }
  return letters;
}

// Takes 0 for the current drive and 1 for A. The text has no drive or leading backslash, as in
// SRC\LIB, and is empty at the root.
Result GetCurrentDir(int drive, std::string& dir) {
  int d = drive == 0 ? currentDrive : drive - 1;
  if (!DriveMapped(d)) return Result::Error(kInvalidDrive);
  dir.clear();
  for (const Level& l : drives[d].cwd) {
    if (!dir.empty()) dir += '\\';
    dir += l.dos;
  }
  return Result::Ok();
}

}  // namespace dos
