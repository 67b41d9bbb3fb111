// The installer's program-wide state: one instance for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "dosapi/dos.h"
#include "tui/region.h"

namespace installer {

// The current directory of the current drive at start, never ending in
// "\": C:\SETUP, or the bare drive C: for a root. The distribution's files
// are StartDir + "\" + name.
extern std::string StartDir;
// The target directory as entered; it always ends in "\".
extern std::string InstallDir;
// The temporary directory, CORV~1 in the root of the current drive.
extern const std::string TempDir;           // "\CORV~1"
extern const std::string InstallerVersion;  // "0.99"

// The cursor's column and row.
struct CursorPlace {
  uint8_t column = 1;
  uint8_t row = 1;
};

// The whole screen and the cursor as they were at start.
extern tui::RegionBuffer SavedScreen;
extern CursorPlace SavedCursor;
// The screen under the progress window; one is open at a time.
extern tui::RegionBuffer ProgressRegion;

// Something was not installed and the user went on (an archive that
// failed or was missing, files the mover left, a text that was not
// copied): the end says so and the exit code is 1.
extern bool InstallationIncomplete;
// The lock on TempDir, held from the moment it is ours until the run ends,
// so that a second installer on the drive never empties our files.
extern dos::DirLock TempDirLock;

// Gives the state its start values; every run begins with them.
void ResetState();

}  // namespace installer
