/*
 * Checks the host code, the version and the host line against combinations of environment
 * variables, then the number format, which needs no environment. For each case an Environment is
 * built, and DetectHost and HostLine both run while it lives, so they answer from the same
 * settings. Its destructor clears the variables before the next case sets its own.
 */
#include "mover/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mover {
namespace {

// The multiplex answers and "windir" come from the process environment;
// each case sets the three variables and puts them back.
class Environment {
 public:
  Environment(const char* dosHost, const char* windir, const char* upperWindir) {
    Set("DOS_HOST", dosHost);
    Set("windir", windir);
    Set("WINDIR", upperWindir);
  }
  ~Environment() {
    unsetenv("DOS_HOST");
    unsetenv("windir");
    unsetenv("WINDIR");
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      // Null means absent, which the table keeps apart from an empty text: under "dos" an absent
      // and an empty "windir" both have to give code 0.
      unsetenv(name);
    }
  }
};

struct HostCase {
  const char* dosHost;
  const char* windir;
  const char* upperWindir;
  int16_t code;
  std::string line;  // code page 437
};

TEST(DetectHost, CodeAndLineForEveryHost) {
  const std::vector<HostCase> cases = {
      {nullptr, nullptr, nullptr, 0, ""},
      {"dos", nullptr, nullptr, 0, ""},
      {"dos", "", nullptr, 0, ""},
      {"dos", nullptr, "C:\\WINDOWS", 0, ""},
      {"switcher", nullptr, nullptr, 1, "\xFE Running Under DOS Shell"},
      {"dos", "C:\\WINDOWS", nullptr, 2, "\xFE Running Under Windows Standard Mode"},
      {"switcher", "C:\\WINDOWS", nullptr, 2, "\xFE Running Under Windows Standard Mode"},
      {"enhanced-80h", nullptr, nullptr, 0, ""},
      {"enhanced-80h", "C:\\WINDOWS", nullptr, 2, "\xFE Running Under Windows Standard Mode"},
      {"enhanced:3.10:2", nullptr, nullptr, -1, "\xFE Running Under Windows v3.1 Enhanced Mode. Virtual Machine #2"},
      {"enhanced:3.11:5", "C:\\WINDOWS", nullptr, -1,
       "\xFE Running Under Windows v3.11 Enhanced Mode. Virtual Machine #5"},
      {"enhanced:4.00:1", nullptr, nullptr, -1, "\xFE Running Under Windows v4 Enhanced Mode. Virtual Machine #1"},
  };
  for (const HostCase& c : cases) {
    Environment env(c.dosHost, c.windir, c.upperWindir);
    const std::string label =
        std::string("DOS_HOST=") + (c.dosHost ? c.dosHost : "(unset)") + " windir=" + (c.windir ? c.windir : "(unset)");
    // DetectHost has no reason to store -7, so finding it unchanged shows that nothing was written
    // for a code other than -1.
    float version = -7;
    EXPECT_EQ(DetectHost(version), c.code) << label;
    if (c.code != -1) {
      EXPECT_EQ(version, -7) << label << ": the version is left alone";
    }
    EXPECT_EQ(HostLine(), c.line) << label;
  }
}

// The inputs are hundredths divided as floats: 310 becomes the float nearest 3.1 and must print
// without a trailing zero, while 25599 needs five digits, 255.99.
TEST(ShortestNumber, AsTheVersionIsWritten) {
  const std::vector<std::pair<float, std::string>> cases = {
      {310 / 100.0f, "3.1"},  {311 / 100.0f, "3.11"}, {400 / 100.0f, "4"},
      {395 / 100.0f, "3.95"}, {1 / 100.0f, "0.01"},   {25599 / 100.0f, "255.99"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ShortestNumber(value), text);
}

}  // namespace
}  // namespace mover
