// Which DOS names are an entry's own host name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::MakeHostDir;
using dostest::TempDrives;
using dostest::WriteHostFile;

struct NameCase {
  std::vector<std::string> dirs, files;  // host entries in C:'s root
  const char* path;
  bool own;
};

TEST(HostName, OwnNamesAndNamesThatOnlyReachAnEntry) {
  const std::vector<NameCase> cases = {
      {{"CORV~1"}, {}, "\\CORV~1", true},
      {{"CORV~1"}, {}, "c:\\corv~1", true},  // typed in any case, DOS spells it upper
      {{".corv"}, {}, "\\CORV~1", false},    // the alias of a user's directory
      {{"corv~1"}, {}, "\\CORV~1", false},   // the name in another case
      {{"CORV~1", ".corv"}, {}, "\\CORV~1", true},
      {{"CORV~1", ".corv"}, {}, "\\CORV~2", false},
      {{}, {"CORV~1"}, "\\CORV~1", true},  // a file counts as well
      {{}, {".corv"}, "\\CORV~1", false},
      {{}, {}, "\\CORV~1", false},
      {{"CORV~1"}, {}, "C:\\", false},
      {{"CORV~1"}, {}, "\\CORV~1\\", false},
      {{"CORV~1"}, {}, "\\NOWHERE\\CORV~1", false},
      {{"Long Name"}, {"Long Name/A.TXT"}, "\\LONGNA~1\\A.TXT", true},  // only the last name counts
      {{"CORV~1"}, {}, "Q:\\CORV~1", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    TempDrives t("C");
    for (const std::string& d : c.dirs) MakeHostDir(t.HostPath('C', d));
    for (const std::string& f : c.files) WriteHostFile(t.HostPath('C', f), "x");
    EXPECT_EQ(dos::ReachedByOwnName(c.path), c.own);
  }
}

}  // namespace
