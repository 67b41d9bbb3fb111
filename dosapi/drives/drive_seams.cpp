// Drive test seams (named apart from the console's seams.cpp, which lives in the same folder).
#include "dosapi/console/events.h"
#include "dosapi/dos_testing.h"
#include "dosapi/drives/drive_state.h"

namespace dos::testing {

void FailNextIo(int drive, int count) {
  if (drive >= 0 && drive < detail::kDrives) detail::drives[drive].failIo = count;
}

void SetDriveNotReady(int drive, bool notReady) {
  if (drive >= 0 && drive < detail::kDrives) detail::drives[drive].notReady = notReady;
}

void NoteOutsideChange() { detail::NoteEvent(); }

}  // namespace dos::testing
