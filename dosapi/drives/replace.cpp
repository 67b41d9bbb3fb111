// Whole replacements: a file written in full before it takes its name.
#include <sys/stat.h>

#include "dosapi/drives/handles.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/drives/staging.h"

namespace dos {

using namespace detail;

Result CreateReplacement(std::string_view path, Handle& handle) {
  DosPath p;
  Result r = Resolve(path, p);
  if (!r.ok()) return r;
  if (p.trailingSlash) return Result::Error(kPathNotFound);
  if (p.name.empty()) return Result::Error(kAccessDenied);
  if (p.form != NameForm::kOk) return Result::Error(kFileNotFound);
  // A file already there must be a regular one and neither read-only nor hidden; the refusal comes
  // before anything is staged.
  if (p.found) {
    const uint8_t attr = AttributesOf(p.host, p.st);
    if (!S_ISREG(p.st.st_mode) || (attr & (kAttrReadOnly | kAttrHidden))) return Result::Error(kAccessDenied);
  }
  Unstaged why = Unstaged::kOther;
  // An existing file hands on its own host spelling; for a new one KeptSpelling chooses.
  return StageFile(p, p.found ? p.host : KeptSpelling(p.dirHost, p.name, std::string()), Commit::kAny, false, handle,
                   why);
}

Result CommitReplacement(Handle handle, Handle model) {
  struct stat bits;
  // The model's fstat supplies the bits passed to the commit. When it fails, the staged handle is
  // closed here, so the caller must not use it again.
  if (fstat(HostFd(model), &bits) != 0) {
    Close(handle);
    return Result::Error(kInvalidHandle);
  }
  switch (CommitStaged(handle, Commit::kAny, bits, false)) {
    case Placed::kPlaced:
      return Result::Ok();
    case Placed::kFailed:
      return Critical(kWriteFault);
    default:
      return Result::Error(kAccessDenied);
  }
}

}  // namespace dos
