/*
 * Runs one command tail: ParseCommand splits it into program, arguments and redirection,
 * FindProgram turns the program's DOS name into a host file, and RunHost starts that file with the
 * redirection as its standard output. Failures on the way print a message to stderr and give 1, a
 * code that a started program may return as well.
 */
#include "dosapi/programs/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "dosapi/dos.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/programs/spawn.h"

namespace dos {

using namespace detail;

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Empty also for a directory or another non-regular file, so the search in FindProgram goes on
// past it.
std::string HostFile(const std::string& dosPath) {
  DosPath p;
  if (!Resolve(dosPath, p).ok() || !p.found || p.trailingSlash || p.form != NameForm::kOk) return {};
  if (!S_ISREG(p.st.st_mode)) return {};
  return p.HostPath();
}

}  // namespace

bool ParseCommand(std::string_view tail, Command& cmd, std::string* err) {
  cmd = Command();
  std::vector<std::string> words = SplitTail(tail);
  if (words.empty() || !EqualNoCase(words[0].substr(0, 2), "/c")) {
    if (err) *err = "doscmd: only \"/c COMMAND\" is supported";
    return false;
  }
  // "/cPROG" is "/c PROG".
  std::vector<std::string> rest;
  if (words[0].size() > 2) rest.push_back(words[0].substr(2));
  rest.insert(rest.end(), words.begin() + 1, words.end());
  // The redirection may stand apart ("> NUL") or stick to its neighbours
  // ("PROG>NUL"); it ends the command.
  std::vector<std::string> parts;
  bool redirected = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& w = rest[i];
    size_t gt = w.find('>');
    if (redirected || gt == std::string::npos) {
      if (redirected) {
        if (err) *err = "doscmd: nothing may follow the output redirection";
        return false;
      }
      parts.push_back(w);
      continue;
    }
    // In "B>OUT.TXT" the '>' is at 1: "B" stays an argument and "OUT.TXT" is the target.
    if (gt > 0) parts.push_back(w.substr(0, gt));
    std::string target = w.substr(gt + 1);
    // The target stands apart, so its word is used up here; otherwise the next round would reject
    // it as text after the redirection.
    if (target.empty() && i + 1 < rest.size()) target = rest[++i];
    // A second '>' lands here too: for ">>" the target would be ">", so appending is refused
    // rather than creating a file of that name.
    if (target.empty() || target.find('>') != std::string::npos) {
      if (err) *err = "doscmd: the output redirection names no file";
      return false;
    }
    cmd.output = target;
    redirected = true;
  }
  if (parts.empty()) {
    if (err) *err = "doscmd: no command";
    return false;
  }
  cmd.program = parts[0];
  cmd.args.assign(parts.begin() + 1, parts.end());
  return true;
}

std::string FindProgram(const std::string& name) {
  if (!name.empty() && name[0] == '/') return access(name.c_str(), F_OK) == 0 ? name : std::string();
  size_t slash = name.rfind('\\');
  size_t colon = name.find(':');
  // The extension is looked for in the last part only: the dot in C:\A.B\PROG belongs to the
  // directory, and PROG still gets its extensions tried.
  size_t base = slash != std::string::npos ? slash + 1 : colon != std::string::npos ? colon + 1 : 0;
  if (name.find('.', base) != std::string::npos) return HostFile(name);
  for (const char* ext : {".COM", ".EXE", ""}) {
    std::string found = HostFile(name + ext);
    if (!found.empty()) return found;
  }
  return {};
}

int RunCommandTail(std::string_view tail) {
  Command cmd;
  std::string err;
  if (!ParseCommand(tail, cmd, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::string host = FindProgram(cmd.program);
  if (host.empty()) {
    std::fprintf(stderr, "Bad command or file name\n");
    return 1;
  }
  // With out at -1 the child keeps our standard output. NUL is a bare descriptor, closed with
  // close(); a file belongs to its DOS handle and is closed through that, so the two are never
  // both closed.
  int out = -1;
  Handle handle = -1;
  if (EqualNoCase(cmd.output, "NUL") || EqualNoCase(cmd.output, "NUL:")) {
    out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else if (!cmd.output.empty()) {
    if (!Create(cmd.output, 0, handle).ok()) {
      std::fprintf(stderr, "File creation error\n");
      return 1;
    }
    out = HostFd(handle);
  }
  int code = 1;
  Result r = RunHost(host, cmd.args, out, code);
  if (handle >= 0) {
    Close(handle);
  } else if (out >= 0) {
    close(out);
  }
  if (!r.ok()) {
    std::fprintf(stderr, "Bad command or file name\n");
    return 1;
  }
  return code;
}

}  // namespace dos
