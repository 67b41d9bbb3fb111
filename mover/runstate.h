// The mover's run state: one set of process-wide variables that every part
// of the mover reads and writes directly. Flags hold 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mover {

extern const std::string versionText;  // "6.3 alpha"
extern const std::string releaseTag;   // "\xFA" "PreRelease" "\xFA"

extern int16_t alwaysOverwrite;                // 0
extern int16_t listNames;                      // 1
extern int16_t displayFirst;                   // 0
extern int16_t sameDrive;                      // 0
extern int16_t errorContext;                   // 0
extern std::string startDrive;                 // the drive current at start, e.g. "C:"
extern std::string sourceSpec;                 // ""
extern std::string destinationSpec;            // "."
extern std::vector<std::string> commandWords;  // entries 1..n at [0..n-1]
extern int16_t overwritePending;               // 0
extern int16_t deleteSource;                   // 0

// Gives every variable its start value (startDrive from the current drive).
void ResetRunState();

}  // namespace mover
