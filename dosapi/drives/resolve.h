// A DOS path taken apart and found on the host: its drive, the directory
// chain that holds its last name (every level found), and that last name.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/drive_state.h"
#include "dosapi/drives/names.h"

namespace dos::detail {

struct DosPath {
  int drive = 0;
  std::vector<Level> dirs;  // the directory that holds the last name
  std::string dirHost;      // its host path
  std::string typed;        // the last component as given
  std::string name;         // its DOS form; empty when the path ends at a directory
  NameForm form = NameForm::kOk;
  bool trailingSlash = false;  // the path ends in "\" after a name
  bool found = false;          // the last name exists (name not empty)
  std::string host;            // its host name
  struct stat st = {};         // its host status (links followed)
  // With Look::kKind, st may hold only the type of a regular file.
  Seen seen = Seen::kTaken;
  // The status of the holding directory as the walk found it, when the
  // walk went through it (not for a path that stays at its start).
  bool dirKnown = false;
  struct stat dirSt = {};

  std::string HostPath() const { return name.empty() ? dirHost : JoinHost(dirHost, host); }
};

// The drive a path names (0 = A), or the current drive; -1 for a letter
// that is not mapped or not a letter.
int DriveOfPath(std::string_view path);

// Takes the path apart and walks its directories. Errors: invalid drive
// (15), a directory missing or not a directory (3), a drive that is not
// ready (critical 2). The last name is looked up only when well-formed,
// for what `look` asks of it.
Result Resolve(std::string_view path, DosPath& p, Look look = Look::kStatus);

// The holding directory's time before a change of our own, from the walk
// when it saw the directory.
DirStamp StampOf(const DosPath& p);

// The path cut at its first NUL.
std::string_view Asciz(std::string_view path);

}  // namespace dos::detail
