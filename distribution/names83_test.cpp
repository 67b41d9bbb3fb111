/*
 * Runs the 8.3 check over lists of good and bad names and compares the upper-case folding with
 * fixed results.
 */
#include "distribution/names83.h"

#include <gtest/gtest.h>

namespace {

TEST(Names83, ValidAndInvalid) {
  for (const char* name :
       {"A", "SETUP.EXE", "12345678.123", "readme.txt", "Mixed.Txt", "NOEXT", "!#$%&'()", "-@^_`{}~.!#$", "CORV~1"}) {
    EXPECT_TRUE(dist::IsValid83(name)) << name;
  }
  // The bad names cover empty parts, a base of nine characters, an extension of four, a second
  // dot, and characters outside the allowed set.
  for (const char* name :
       {"",    ".",    "..",  ".hidden", "NINECHARS", "NAME.LONG",    "A.B.C", "NAME.", ".EXT", "WITH SPACE", "A+B",
        "A,B", "A[1]", "A;B", "A=B",     "A\"B",      "\xc4\x88.TXT", "A\\B",  "A/B",   "A*",   "A?"}) {
    EXPECT_FALSE(dist::IsValid83(name)) << name;
  }
}

TEST(Names83, DosNameIsTheUpperCase) {
  EXPECT_EQ(dist::DosName("readme.txt"), "README.TXT");
  EXPECT_EQ(dist::DosName("Mixed~1.Txt"), "MIXED~1.TXT");
}

}  // namespace
