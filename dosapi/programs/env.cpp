// The command tail and the environment of the program.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "dosapi/dos.h"

namespace dos {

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
    // The command interpreter that comes with the programs, beside them.
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      std::string self(buf, static_cast<size_t>(n));
      return self.substr(0, self.rfind('/') + 1) + "doscmd";
    }
  }
  return std::nullopt;
}

}  // namespace dos
