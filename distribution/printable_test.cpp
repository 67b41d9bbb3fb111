#include "distribution/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableName, EscapesEveryControlCharacterAndNothingElse) {
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"A\nB", "A\\012B"},
      {"\x1b[2J", "\\033[2J"},
      {"DEL\x7f", "DEL\\177"},
      {"back\\slash", "back\\134slash"},
      // U+009B (CSI) and U+0080 in UTF-8, and as lone bytes.
      {"A\xc2\x9b"
       "2J",
       "A\\302\\2332J"},
      {"\xc2\x80", "\\302\\200"},
      {"A\x9b"
       "2J",
       "A\\2332J"},
      {"\x80", "\\200"},
      // Characters above them stay as they are, in UTF-8 and Latin-1.
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xe2\x82\xac", "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"caf\xe9", "caf\xe9"},
      {"\xc2", "\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(dist::PrintableName(c.name), c.shown) << c.shown;
}

}  // namespace
