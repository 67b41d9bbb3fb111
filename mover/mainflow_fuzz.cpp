// Fuzz target of the mover's command tail: one whole run of the main flow
// (resolution, listing, prompts, moves) on temporary drives, the keys taken
// from the input too. No input may crash or hang it, write anything outside
// the drives' roots, or make it print a line that is not UTF-8 or ends in a
// blank.
//
// The input is the command tail, a NUL, then the keys. In the tail, a
// control character other than a tab stands for a word of the table below,
// so that the fuzzer reaches paths, options and clashes quickly.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/mainflow.h"

namespace {

const char* const kWords[] = {
    "C:",           "D:",
    "E:",           "\\",
    "..",           ".",
    "*.*",          "*.TXT",
    "SRC",          "DST",
    "SUB",          "A.TXT",
    "B.TXT",        "RO.TXT",
    "LONGNA~1.TEX", "HIDDEN~1",
    "/D",           "/O",
    "/L",           "C:\\SRC\\*.TXT",
    "D:\\DST",      "D:\\NEW",
    "E:\\",         "C:\\SRC\\..\\..\\",
    "C:\\SRC\\SUB", "D:\\DST\\SUB",
    "C:\\SRC\\*.*", "D:\\DST\\.",
    "Z:",           "?",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// The levels above the drives' common root, each holding only the next one
// and a file of its own: a write that escapes the roots shows there.
std::vector<std::string> levels;
const char kKeep[] = "KEEP.TXT";

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "main flow fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Tail(const uint8_t* data, size_t size) {
  std::string tail;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t') {
      tail += kWords[c % kWordCount];
    } else {
      tail += static_cast<char>(c);
    }
  }
  return tail;
}

void MakeFixture(const dostest::TempDrives& drives) {
  using dostest::MakeHostDir;
  using dostest::WriteHostFile;
  MakeHostDir(drives.HostPath('C', "SRC"));
  MakeHostDir(drives.HostPath('C', "SRC/SUB"));
  MakeHostDir(drives.HostPath('D', "DST"));
  MakeHostDir(drives.HostPath('D', "DST/SUB"));
  WriteHostFile(drives.HostPath('C', "SRC/A.TXT"), "a");
  WriteHostFile(drives.HostPath('C', "SRC/B.TXT"), "new b");
  WriteHostFile(drives.HostPath('C', "SRC/longname.text"), "long");
  WriteHostFile(drives.HostPath('C', "SRC/.hidden"), "hidden");
  WriteHostFile(drives.HostPath('C', "SRC/HUGE.TXT"), std::string(5000, 'h'));
  WriteHostFile(drives.HostPath('C', "SRC/RO.TXT"), "read-only");
  chmod(drives.HostPath('C', "SRC/RO.TXT").c_str(), 0444);
  WriteHostFile(drives.HostPath('C', "SRC/SUB/X.TXT"), "x");
  WriteHostFile(drives.HostPath('D', "DST/B.TXT"), "old b");
  WriteHostFile(drives.HostPath('D', "DST/a.txt"), "old a");
}

void CheckNothingOutside(const dostest::TempDrives& drives) {
  for (size_t i = 0; i < levels.size(); ++i) {
    std::vector<std::string> want = {kKeep};
    const std::string next = i + 1 < levels.size() ? levels[i + 1] : drives.Root();
    want.push_back(next.substr(next.rfind('/') + 1));
    std::sort(want.begin(), want.end());
    if (Listing(levels[i]) != want) Fail("something was written outside the drives", levels[i]);
    if (dostest::ReadHostFile(levels[i] + "/" + kKeep) != "keep") Fail("a file outside was changed", levels[i]);
  }
  if (Listing(drives.Root()) != std::vector<std::string>{"C", "D", "E"}) {
    Fail("something was written beside the drives", drives.Root());
  }
}

void CheckOutput(const std::string& out) {
  size_t i = 0;
  while (i < out.size()) {
    const auto c = static_cast<uint8_t>(out[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > out.size()) Fail("the output is not UTF-8", std::to_string(i));
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(out[i + k]) & 0xC0) != 0x80) Fail("the output is not UTF-8", std::to_string(i));
    }
    if (c == '\n' && i > 0 && out[i - 1] == ' ') Fail("a line ends in a blank", out.substr(0, i));
    i += length;
  }
}

void RemoveLevels() {
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    unlink((*it + "/" + kKeep).c_str());
    rmdir(it->c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/mainflow-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  levels.push_back(pattern);
  for (const char* name : {"UP2", "UP1"}) levels.push_back(levels.back() + "/" + name);
  for (const std::string& level : levels) {
    mkdir(level.c_str(), 0755);
    dostest::WriteHostFile(level + "/" + kKeep, "keep");
  }
  // The temporary drives are made below the last level.
  setenv("TMPDIR", levels.back().c_str(), 1);
  std::atexit(RemoveLevels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t tailSize = nul ? static_cast<size_t>(nul - data) : size;
  const std::string tail = Tail(data, tailSize);
  const std::string keys = nul ? std::string(reinterpret_cast<const char*>(nul + 1), size - tailSize - 1) : "";

  dostest::TempDrives drives("C;D;E,free=2048");
  MakeFixture(drives);
  con::testing::Reset(con::Mode::kLines);
  con::testing::SetInput(keys);
  mover::MainFlow(tail);
  CheckOutput(con::testing::TakeOutput());
  CheckNothingOutside(drives);
  return 0;
}
