// The entry of the target directory.
#pragma once

namespace installer {

// Asks for the target directory in a one-row window (rows 11 to 13) after
// "Install To     : ", offering C:\CORV\ in a field of 50 characters; the
// letters turn to upper case and Enter adds a missing trailing "\". Sets
// InstallDir, or on an empty text (Esc, or an emptied field) puts the
// user's screen back and ends the run (exit code 0).
void AskInstallDir();

}  // namespace installer
