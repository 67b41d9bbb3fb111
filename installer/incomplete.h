// What makes an installation incomplete, and the questions that let the
// user go on after a step that did not deliver everything. Going on leaves
// the installation marked incomplete (InstallationIncomplete): its end says
// so and the exit code is 1.
#pragma once

#include <string>

namespace installer {

// Marks the installation incomplete and asks the question: No puts the
// user's screen back and ends the run (exit code 1), Yes returns.
void GoOnIncomplete(const std::string& question);

// After a move step into `destination` (as the mover was given it): true
// when every file of TempDir that the mover takes (hidden and system files
// it never moves) has a namesake in the destination, since the user may
// have chosen to keep the installed one. False when one has none (a
// directory of its name is none), when the namesake is that very file (a
// destination that reaches TempDir), or when either directory cannot be
// looked at (a drive that is not ready, say).
// Looks name by name as it scans; nothing is kept.
bool EveryFileMoved(const std::string& destination);

// "Some files could not be moved to " + the destination, shortened in its
// middle to fit the question's box, + ". Continue anyway? ".
std::string NotMovedQuestion(const std::string& destination);

// The check after a move step: when a file was left, the question.
void CheckMoveStep(const std::string& destination);

}  // namespace installer
