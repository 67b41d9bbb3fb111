// DOS's program start: a DOS path or a host path, a command tail split at
// blanks into the arguments.
#include "dosapi/console.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/programs/spawn.h"

namespace dos {

using namespace detail;

Result Exec(std::string_view program, std::string_view tail, int& exitCode) {
  program = Asciz(program);
  std::string host;
  if (!program.empty() && program[0] == '/') {
    host = std::string(program);
  } else {
    DosPath p;
    Result r = Resolve(program, p);
    if (!r.ok()) return r;
    if (p.trailingSlash) return Result::Error(kPathNotFound);
    if (p.name.empty() || p.form != NameForm::kOk || !p.found) return Result::Error(kFileNotFound);
    if (S_ISDIR(p.st.st_mode)) return Result::Error(kAccessDenied);
    host = p.HostPath();
  }
  // The child has the terminal while it runs, as it has the screen on DOS;
  // a full-screen picture is drawn anew afterwards.
  con::ReleaseTerminal();
  Result r = RunHost(host, SplitTail(tail), -1, exitCode);
  con::RetakeTerminal();
  return r;
}

}  // namespace dos
