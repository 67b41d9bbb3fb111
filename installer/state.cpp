/*
 * Holds the state that the steps of one run share; ResetState puts the variables back to their
 * start values.
 */
#include "installer/state.h"

namespace installer {

std::string StartDir;
std::string InstallDir;
const std::string TempDir = "\\CORV~1";
const std::string InstallerVersion = "0.99";
tui::RegionBuffer SavedScreen{};
CursorPlace SavedCursor;
tui::RegionBuffer ProgressRegion{};
bool InstallationIncomplete = false;
dos::DirLock TempDirLock = dos::kNoLock;

void ResetState() {
  StartDir.clear();
  InstallDir.clear();
  SavedScreen.fill(0);
  SavedCursor = CursorPlace();
  ProgressRegion.fill(0);
  InstallationIncomplete = false;
  // Releases the lock through its handle instead of just overwriting it.
  dos::UnlockDirectory(TempDirLock);
}

}  // namespace installer
