// Fuzz target of DOS_DRIVES: any text either maps drives, and the mapping
// written out again in its plain form maps the same way, or it is refused
// with one line that names the bad entry, the mapping of before untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/drives/drive_state.h"

namespace {

using dos::detail::drives;
using dos::detail::kDrives;

// The working directory before each text, so that a relative host
// directory always means the same; the fuzzer's own is given back after
// each (it names the corpus relative to it).
std::string sandbox;
std::string fuzzerCwd;

struct Mapping {
  bool mapped;
  std::string host;
  bool readOnly;
  bool limited;
  uint64_t limit;
  bool operator==(const Mapping&) const = default;
};

std::vector<Mapping> Snapshot() {
  std::vector<Mapping> all;
  for (const dos::detail::Drive& d : drives) all.push_back({d.mapped, d.host, d.readOnly, d.limited, d.limit});
  return all;
}

// The mapping as a DOS_DRIVES text of the plain form.
std::string Written() {
  std::string spec;
  for (int i = 0; i < kDrives; ++i) {
    const dos::detail::Drive& d = drives[i];
    if (!d.mapped) continue;
    if (!spec.empty()) spec += ';';
    spec += static_cast<char>('A' + i);
    spec += '=' + d.host;
    if (d.readOnly) spec += ",ro";
    if (d.limited) spec += ",free=" + std::to_string(d.limit);
  }
  return spec;
}

[[noreturn]] void Fail(const char* what, const std::string& spec, const std::string& detail = "") {
  std::fprintf(stderr, "DOS_DRIVES fuzz: %s\n  text: %s\n  %s\n", what, spec.c_str(), detail.c_str());
  std::abort();
}

bool Map(const std::string& spec, std::string* err) {
  if (chdir(sandbox.c_str()) != 0) Fail("cannot enter the sandbox", spec);
  return dos::InitDrives(spec, err);
}

void CheckText(std::string spec) {
  // An environment variable ends at its first NUL.
  spec.resize(spec.find('\0') == std::string::npos ? spec.size() : spec.find('\0'));

  std::string err;
  const std::string known = "C=" + sandbox + "/c;D=" + sandbox + "/d,ro,free=4096";
  if (!Map(known, &err)) Fail("the known mapping is refused", known, err);
  const std::vector<Mapping> before = Snapshot();

  err.clear();
  if (!Map(spec, &err)) {
    if (err.rfind("DOS_DRIVES: bad entry \"", 0) != 0) Fail("the message names no entry", spec, err);
    if (err.find_first_of("\r\n") != std::string::npos) Fail("the message is not one line", spec, err);
    if (Snapshot() != before) Fail("a refused text changed the mapping", spec);
    return;
  }
  for (const dos::detail::Drive& d : drives) {
    if (!d.mapped) continue;
    if (d.host.empty() || d.host[0] != '/') Fail("a host directory is not absolute", spec, d.host);
    if (d.host != "/" && d.host.back() == '/') Fail("a host directory keeps its trailing /", spec, d.host);
  }
  if (!dos::DriveMapped(dos::CurrentDrive())) Fail("the current drive is not mapped", spec);
  const std::vector<Mapping> mapped = Snapshot();
  const std::string written = Written();
  if (!Map(written, &err)) Fail("the mapping written out is refused", spec, written + ": " + err);
  if (Snapshot() != mapped) Fail("the mapping written out maps differently", spec, written);
}

void RemoveSandbox() {
  if (sandbox.empty()) return;
  rmdir((sandbox + "/c").c_str());
  rmdir((sandbox + "/d").c_str());
  rmdir(sandbox.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/drives-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  sandbox = pattern;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  fuzzerCwd = cwd;
  mkdir((sandbox + "/c").c_str(), 0755);
  mkdir((sandbox + "/d").c_str(), 0755);
  std::atexit(RemoveSandbox);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckText(std::string(reinterpret_cast<const char*>(data), size));
  if (chdir(fuzzerCwd.c_str()) != 0) std::abort();
  return 0;
}
