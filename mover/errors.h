// The error handler and the operations whose failures end the run through it.
#pragma once

#include <cstdint>
#include <string>

namespace mover {

// Prints the message for the error number (and errorContext) and ends the
// run; never returns.
[[noreturn]] void HandleRunError(int16_t number);

// Routes the platform's critical errors to HandleRunError with their
// run-time error numbers (write-protect 70, unknown unit 68, not ready 71,
// unknown media 72, write fault 25, every other 57).
void InstallCriticalHandler();
int16_t CriticalErrorNumber(uint16_t criticalCode);

// The mover's rename, delete, change and make directory: they return only
// on success; a failure ends the run through HandleRunError with the
// mover's error number for it.
void RenameFile(const std::string& from, const std::string& to);
void DeleteFile(const std::string& path);

// The engine's two renames on one drive, which return false when a file
// of the destination name (in any case spelling) came while the name
// looked free: that file and the source are left as they were, and the
// clash is settled as any other. Every other failure ends the run.
// MoveToFreeName: a rename for a destination name seen free, which never
// writes over a file; it fails as RenameFile does.
bool MoveToFreeName(const std::string& from, const std::string& to);
// MoveOverFile: the overwrite, the source renamed over the destination
// file; it fails as deleting that file would (75 for a read-only one, 53
// when no delete finds it), then as RenameFile does.
bool MoveOverFile(const std::string& from, const std::string& to);
void ChangeDirectory(const std::string& path);
void MakeDirectory(const std::string& path);

}  // namespace mover
