// The steps that run other programs: an archive of the distribution, and
// the mover. Both are started through the command interpreter that COMSPEC
// names, with "/c " before the command and " > NUL" after it, and waited
// for. An archive that cannot start or ends with an exit code other than 0
// is a failure the user is asked about; the mover ends with 0 whatever it
// did, so what it left behind tells (incomplete.h). The whole command tail
// is passed: a host has no 126-character limit.
#pragma once

#include <string>

namespace installer {

// Runs one archive step: StartDir\NAME.DAT is renamed NAME.EXE and run with
// TempDir current, so that its files land there, then renamed back. A
// missing NAME.EXE asks "NAME.DAT does not exist. Continue anyway? ": No
// puts the user's screen back and ends the run, Yes goes on without it. An
// archive that could not be run, or failed, asks "NAME.DAT could not be
// unpacked. Continue anyway? " once it is named NAME.DAT again: No ends the
// run, Yes goes on. Either Yes leaves the installation incomplete.
// Failing to make StartDir or TempDir current is a fatal stop.
void UnpackArchive(const std::string& archive, const std::string& title);

// Runs one move step in a window titled MOVE: the mover moves the files of
// `source` into `destination`.
void MoveFiles(const std::string& source, const std::string& destination, const std::string& title);

// Starts StartDir\TRAVOX with the two words and waits for it; the current
// directory is put back afterwards (a failure is a fatal stop).
void RunMover(const std::string& source, const std::string& destination);

}  // namespace installer
