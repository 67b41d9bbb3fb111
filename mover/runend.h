// The one way a run of the mover ends before main returns: an exception
// that the main flow catches. Destructors run, so open files are closed.
#pragma once

namespace mover {

struct RunEnd {};

// Ends the run (exit code 0). Nothing more is printed.
[[noreturn]] void EndRun();

}  // namespace mover
