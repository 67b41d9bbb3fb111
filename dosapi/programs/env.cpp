// The command tail and the environment of the program.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "dosapi/dos.h"

#ifndef CORV_INSTALL_BINDIR
#define CORV_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace dos {
namespace {

bool Runnable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The command interpreter that comes with the programs: beside the running
// program (the build tree, a distribution directory); for a program
// installed under libexec/corvaline, the one in the bin/ of its prefix;
// else the one of the prefix the programs were built for.
std::string DefaultComspec() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string self(buf, static_cast<size_t>(n));
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  std::string beside = dir + "doscmd";
  if (Runnable(beside)) return beside;
  const std::string libexec = "/libexec/corvaline/";
  if (dir.size() > libexec.size() && dir.compare(dir.size() - libexec.size(), libexec.size(), libexec) == 0) {
    std::string prefixBin = dir.substr(0, dir.size() - libexec.size()) + "/bin/doscmd";
    if (Runnable(prefixBin)) return prefixBin;
  }
  std::string installed = std::string(CORV_INSTALL_BINDIR) + "/doscmd";
  if (Runnable(installed)) return installed;
  return beside;
}

}  // namespace

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::optional<std::string> GetEnv(std::string_view name) {
  std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  if (key == "COMSPEC") {
    std::string comspec = DefaultComspec();
    if (!comspec.empty()) return comspec;
  }
  return std::nullopt;
}

}  // namespace dos
