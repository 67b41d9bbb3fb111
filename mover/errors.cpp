#include "mover/errors.h"

#include <string_view>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/fileserv.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {

namespace {

// The run-time error numbers the mover raises.
constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kDeviceFault = 25;
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kDeviceIoError = 57;
constexpr int16_t kFileAlreadyExists = 58;
constexpr int16_t kBadFileName = 64;
constexpr int16_t kDeviceUnavailable = 68;
constexpr int16_t kPermissionDenied = 70;
constexpr int16_t kDiskNotReady = 71;
constexpr int16_t kDiskMediaError = 72;
constexpr int16_t kRenameAcrossDisks = 74;
constexpr int16_t kPathFileAccessError = 75;
constexpr int16_t kPathNotFound = 76;

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

void OnCriticalError(uint16_t code) { HandleRunError(CriticalErrorNumber(code)); }

// A critical result only comes back when no handler ended the run first;
// it still ends the run with its own number, never as an ordinary error.
void EndOnCritical(const dos::Result& result) {
  if (result.critical()) HandleRunError(CriticalErrorNumber(result.code));
}

}  // namespace

void HandleRunError(int16_t number) {
  if (number == kDeviceIoError) {
    switch (errorContext) {
      case 1:
        con::PrintLine("Source Media Error.");
        break;
      case 2:
        con::PrintLine("Destination Media Error.");
        break;
      default:
        con::PrintLine("Media Error.");
        break;
    }
    files::SelectDrive(startDrive);
  } else if (number == kPathNotFound) {
    con::PrintLine("Cannot Move to Parent Directory [Current Directory is Root].");
    con::PrintLine("Aborted!");
  } else {
    con::PrintLine("Error # " + std::to_string(number) + " .  Please report to Harrowlight immediately.");
  }
  EndRun();
}

int16_t CriticalErrorNumber(uint16_t criticalCode) {
  switch (criticalCode) {
    case dos::kWriteProtect:
      return kPermissionDenied;
    case dos::kUnknownUnit:
      return kDeviceUnavailable;
    case dos::kDriveNotReady:
      return kDiskNotReady;
    case dos::kUnknownMedia:
      return kDiskMediaError;
    case dos::kWriteFault:
      return kDeviceFault;
    default:
      return kDeviceIoError;
  }
}

void InstallCriticalHandler() { dos::SetCriticalHandler(&OnCriticalError); }

namespace {

// A refused rename, with the mover's number for it.
[[noreturn]] void EndForRename(const dos::Result& result) {
  EndOnCritical(result);
  switch (result.code) {
    case dos::kFileNotFound:
      HandleRunError(kFileNotFound);
    case dos::kPathNotFound:
      HandleRunError(kPathNotFound);
    case dos::kAccessDenied:
    case dos::kFileExists:
      HandleRunError(kFileAlreadyExists);
    case dos::kNotSameDevice:
      HandleRunError(kRenameAcrossDisks);
    default:
      HandleRunError(kIllegalFunctionCall);
  }
}

// DOS would take a wildcard in either name as a pattern; the mover
// renames one named file, so such a name is malformed.
void EndForWildcards(const std::string& from, const std::string& to) {
  if (HasWildcard(from) || HasWildcard(to)) HandleRunError(kBadFileName);
}

}  // namespace

void RenameFile(const std::string& from, const std::string& to) {
  EndForWildcards(from, to);
  const dos::Result result = dos::Rename(from, to);
  if (!result.ok()) EndForRename(result);
}

bool MoveToFreeName(const std::string& from, const std::string& to) {
  EndForWildcards(from, to);
  const dos::Result result = dos::Rename(from, to);
  if (result.ok()) return true;
  if (result.error() && result.code == dos::kFileExists) return false;
  EndForRename(result);
}

bool MoveOverFile(const std::string& from, const std::string& to) {
  EndForWildcards(from, to);
  const dos::Result result = dos::RenameOver(from, to);
  if (result.ok()) return true;
  EndOnCritical(result);
  if (result.code == dos::kFileExists) return false;
  // The refusals of the file written over are those of its delete.
  if (result.code == dos::kAccessDenied) HandleRunError(kPathFileAccessError);
  if (result.code == dos::kFileNotFound) HandleRunError(kFileNotFound);
  EndForRename(result);
}

void DeleteFile(const std::string& path) {
  const dos::Result result = dos::Delete(path);
  if (result.ok()) return;
  EndOnCritical(result);
  // A missing path finds no such file either.
  if (result.code == dos::kAccessDenied) HandleRunError(kPathFileAccessError);
  HandleRunError(kFileNotFound);
}

namespace {

// Change and make directory share their numbers: refused is an access
// error, every other failure a path that cannot be found.
[[noreturn]] void EndForDirectory(const dos::Result& result) {
  EndOnCritical(result);
  if (result.code == dos::kAccessDenied) HandleRunError(kPathFileAccessError);
  HandleRunError(kPathNotFound);
}

}  // namespace

void ChangeDirectory(const std::string& path) {
  if (HasWildcard(path)) HandleRunError(kPathNotFound);
  const dos::Result result = dos::ChangeDir(path);
  if (!result.ok()) EndForDirectory(result);
}

void MakeDirectory(const std::string& path) {
  // DOS cannot name a directory with a wildcard; never make one on the host.
  if (HasWildcard(path)) HandleRunError(kPathNotFound);
  const dos::Result result = dos::MakeDir(path);
  if (!result.ok()) EndForDirectory(result);
}

}  // namespace mover
