// How a run of the installer ends before its sequence is through: one
// exception, RunEnd, caught by RunInstaller (run.h) alone. Destructors run
// on the way, and the terminal is given back on every end.
#pragma once

#include <cstdint>
#include <string>

#include "dosapi/dos.h"

namespace installer {

// A place in the program that can stop fatally, written SSSS:OOOO in the
// stop's line so that a report tells where it stopped.
struct StopPlace {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// Every place that can stop fatally, each with its own location.
namespace stops {
inline constexpr StopPlace kEnterTempDir{0x0001, 0x02C4};          // the sequence makes TempDir current
inline constexpr StopPlace kUnpackEnterStartDir{0x0002, 0x0041};   // before the archive's rename
inline constexpr StopPlace kUnpackEnterTempDir{0x0002, 0x0097};    // before the archive runs
inline constexpr StopPlace kUnpackBackToStartDir{0x0002, 0x0153};  // after the archive has run
inline constexpr StopPlace kMoverBackToSavedDir{0x0002, 0x0236};   // after the mover has run
inline constexpr StopPlace kCopySize{0x0003, 0x0062};              // the source's size
inline constexpr StopPlace kCopyRewind{0x0003, 0x0079};            // back to the source's start
inline constexpr StopPlace kCopyRead{0x0003, 0x01A8};
inline constexpr StopPlace kCopyWrite{0x0003, 0x01D5};
inline constexpr StopPlace kCopyShortWrite{0x0003, 0x01E3};  // the disk is full: 101
inline constexpr StopPlace kCopyCloseDestination{0x0003, 0x02B0};
inline constexpr StopPlace kCopyCloseSource{0x0003, 0x02C9};
}  // namespace stops

// Exit codes besides the error numbers of fatal stops.
// Something was not installed, or another installation holds TempDir.
inline constexpr int kIncompleteExitCode = 1;
inline constexpr int kBreakExitCode = 255;
inline constexpr int kDiskFull = 101;

// What ends the run. `fatal`: a fatal stop with `exitCode` as its error
// number; the screen is still as it was when the stop was raised.
struct RunEnd {
  int exitCode = 0;
  bool fatal = false;
  StopPlace place;
};

// An orderly end (every cancellation too): exit code 0, or 1 once the
// installation is incomplete (RunInstaller decides). The caller has put
// the user's screen back first.
[[noreturn]] void EndRun();
// An orderly end with the exit code given.
[[noreturn]] void EndRunWith(int exitCode);
// The Ctrl-Break end: exit code 255 (the console has given the screen back
// and written "^C").
[[noreturn]] void EndByBreak();
// A fatal stop with the error number at the place.
[[noreturn]] void StopFatally(int errorNumber, StopPlace place);

// The error number of a failed call: its DOS error code, or 150 plus the
// code of a critical error.
int ErrorNumber(dos::Result result);
// A call that the installer does not test: a failure is a fatal stop.
void StopOnFailure(dos::Result result, StopPlace place);

// "Runtime error NNN at SSSS:OOOO."
std::string RuntimeErrorLine(int errorNumber, StopPlace place);

}  // namespace installer
