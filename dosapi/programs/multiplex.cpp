// The multiplex answers about Windows and a task switcher, told by
// DOS_HOST: unset or "dos", "switcher", "enhanced:MAJOR.MINOR:VM",
// "enhanced-80h". Anything else answers as plain DOS.
#include <cstdlib>
#include <string>

#include "dosapi/dos.h"

namespace dos {
namespace {

// The all-zero default is the plain DOS answer, so falling back to it needs nothing filled in.
struct HostAnswer {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint16_t vm = 0;
  bool switcher = false;
};

// Five digits at most keep the sum at 99999, far from overflow, before the limit is tested: 65536
// fails a limit of 65535. `value` may have changed even when the result is false.
bool Number(const std::string& text, unsigned limit, unsigned& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= limit;
}

HostAnswer Answer() {
  HostAnswer a;
  const char* env = std::getenv("DOS_HOST");
  std::string v = env ? env : "";
  if (v == "switcher") {
    a.switcher = true;
  } else if (v == "enhanced-80h") {
    a.major = 0x80;
  } else if (v.compare(0, 9, "enhanced:") == 0) {
    std::string rest = v.substr(9);
    size_t dot = rest.find('.');
    size_t colon = rest.find(':');
    // Without a second colon the machine number stays 1, so "enhanced:3.10" means machine 1.
    unsigned major = 0, minor = 0, vm = 1;
    // Major 0 would read as no Windows, and 0x80 is what "enhanced-80h" answers, so neither is
    // taken as a version.
    if (dot == std::string::npos || !Number(rest.substr(0, dot), 255, major) ||
        !Number(rest.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1), 255, minor) ||
        (colon != std::string::npos && !Number(rest.substr(colon + 1), 65535, vm)) || major == 0 || major == 0x80) {
      return HostAnswer();
    }
    a.major = static_cast<uint8_t>(major);
    a.minor = static_cast<uint8_t>(minor);
    a.vm = static_cast<uint16_t>(vm);
  }
  return a;
}

}  // namespace

// The environment is read anew for each query, so a changed DOS_HOST counts at once.
uint16_t MultiplexWindowsQuery() {
  HostAnswer a = Answer();
  return static_cast<uint16_t>(a.major | (a.minor << 8));
}

bool MultiplexTaskSwitcherQuery() { return Answer().switcher; }

uint16_t MultiplexVirtualMachineId() { return Answer().vm; }

}  // namespace dos
