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
void ChangeDirectory(const std::string& path);
void MakeDirectory(const std::string& path);

}  // namespace mover
