// A whole run of the installer: what main runs, and what the tests run on
// temporary drives with scripted keys.
#pragma once

namespace installer {

// Runs the installation on the console that the caller has started in full
// screen, and gives the exit code: 0 after a whole installation and at
// every cancellation; 1 when something was not installed (whatever the user
// answered then) or another installation holds TempDir; 255 after a
// Ctrl-Break, the error number after a fatal stop (whose line
// "Runtime error NNN at SSSS:OOOO." is written after the user's screen has
// been given back). The end of the keyboard's input reads as Esc.
int RunInstaller();

}  // namespace installer
