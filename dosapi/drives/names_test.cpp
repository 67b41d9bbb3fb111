/*
 * Checks how host file names become DOS 8.3 names, and how typed names and wildcard masks are
 * read. Most tests run a table of cases; the alias tests have BuildNames fill a NameTable from a
 * list of host names and read back hostOf, which is keyed by DOS name. They pin down that the
 * listing order of a directory does not affect its DOS names. Names added later go through
 * AddName, where what the table already holds decides.
 */
#include "dosapi/drives/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dos::detail {
namespace {

// A plain name fits 8.3 as it stands, in either case. Nothing is cut here: abcdefghi has nine
// characters and a.text four in its extension, so both are refused.
TEST(Names, PlainNamesAndTheirDosSpelling) {
  struct Case {
    const char* host;
    bool plain;
    const char* upper;
  } cases[] = {
      {"readme.txt", true, "README.TXT"},
      {"A", true, "A"},
      {"x.c", true, "X.C"},
      {"abcdefgh.txt", true, "ABCDEFGH.TXT"},
      {"corv~1", true, "CORV~1"},
      {"a{b}.$$$", true, "A{B}.$$$"},
      {"abcdefghi", false, ""},
      {"a.text", false, ""},
      {"two.dots.txt", false, ""},
      {".profile", false, ""},
      {"a b.txt", false, ""},
      {"abc.", false, ""},
      {"x+y.txt", false, ""},
      {"caf\xc3\xa9", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string upper;
    EXPECT_EQ(IsPlainName(c.host, &upper), c.plain) << c.host;
    if (c.plain) {
      EXPECT_EQ(upper, c.upper) << c.host;
    }
  }
}

// Typed names, unlike host names, are cut to fit: ABCDEFGHIJ.TXTX loses two characters of its base
// and one of its extension, and a trailing dot is dropped. Wildcards stay in the result but are
// reported as a form of their own.
TEST(Names, TypedNamesAreCutAndUpperCased) {
  struct Case {
    const char* typed;
    NameForm form;
    const char* dos;
  } cases[] = {
      {"readme.txt", NameForm::kOk, "README.TXT"},
      {"ABCDEFGHIJ.TXTX", NameForm::kOk, "ABCDEFGH.TXT"},
      {"ABC.", NameForm::kOk, "ABC"},
      {"*.BAK", NameForm::kWild, "*.BAK"},
      {"A?C", NameForm::kWild, "A?C"},
      {".TXT", NameForm::kIllFormed, ""},
      {"A.B.C", NameForm::kIllFormed, ""},
      {"A B", NameForm::kIllFormed, ""},
      {"A/B", NameForm::kIllFormed, ""},
      {"", NameForm::kIllFormed, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(NormalizeName(c.typed, out), c.form) << c.typed;
    if (c.form != NameForm::kIllFormed) {
      EXPECT_EQ(out, c.dos) << c.typed;
    }
  }
}

// The measured table of DOS's matching, attribute 0 (files only).
TEST(Names, WildcardTableAsMeasured) {
  const std::vector<std::string> files = {"A",       "A.B",    "AB",      "AB.TX",  "ABC.TXT", "ABCDEFGH.TXT",
                                          "ABD.TXT", "AC.TXT", "AXC.TAT", "README", "X.C"};
  struct Case {
    const char* mask;
    std::vector<std::string> found;
  } cases[] = {
      {"*.*", files},
      {"*", {"A", "AB", "README"}},
      {"*.", {"A", "AB", "README"}},
      {"A*", {"A", "AB"}},
      {"A*B.*", {"A", "A.B", "AB", "AB.TX", "ABC.TXT", "ABCDEFGH.TXT", "ABD.TXT", "AC.TXT", "AXC.TAT"}},
      {"*A.TXT", {"ABC.TXT", "ABCDEFGH.TXT", "ABD.TXT", "AC.TXT"}},
      {"A?C.T?T", {"ABC.TXT", "AXC.TAT"}},
      {"AB?", {"AB"}},
      {"?", {"A"}},
      {"?.?", {"A", "A.B", "X.C"}},
      {"*.TX?", {"AB.TX", "ABC.TXT", "ABCDEFGH.TXT", "ABD.TXT", "AC.TXT"}},
      {"ABC", {}},
      {"readme", {"README"}},
      {"ABCDEFGHIJ.TXT", {"ABCDEFGH.TXT"}},
      {"ABCDEFGH.TXTX", {"ABCDEFGH.TXT"}},
  };
  for (const Case& c : cases) {
    char tmpl[11];
    ASSERT_TRUE(MakeTemplate(c.mask, tmpl)) << c.mask;
    std::vector<std::string> found;
    for (const std::string& f : files) {
      // A question mark also matches the blank past a name's end, so AB? finds AB and *.TX? finds
      // AB.TX.
      if (MatchTemplate(tmpl, f)) found.push_back(f);
    }
    // Vectors compare in order, so each expected list must follow the order of files.
    EXPECT_EQ(found, c.found) << c.mask;
  }
  char tmpl[11];
  EXPECT_FALSE(MakeTemplate("*.*.*", tmpl));
  EXPECT_FALSE(MakeTemplate(".X", tmpl));
  ASSERT_TRUE(MakeTemplate("FIL*NAM.*", tmpl));
  // The star fills the rest of its field and NAM is lost: FIL and five question marks for the
  // base, three for the extension. The template has no dot and no terminator, hence the explicit
  // length.
  EXPECT_EQ(std::string(tmpl, 11), "FIL????????");
}

// Turns the table round to host name -> DOS name. A host name that got no DOS name is absent, so
// comparing whole maps catches it.
std::map<std::string, std::string> Names(std::vector<std::string> hosts) {
  NameTable t;
  BuildNames(std::move(hosts), t);
  std::map<std::string, std::string> byHost;
  for (const auto& [dos, host] : t.hostOf) byHost[host] = dos;
  return byHost;
}

// Names already in DOS form are served first, wherever they stand in the list. The others take
// numbers in byte order: longfilename.text precedes longfilename2.text because a dot sorts below a
// digit. Characters that DOS names cannot hold are dropped, so x+y gives XY.
TEST(Names, AliasesAreDeterministicAndUnique) {
  std::vector<std::string> hosts = {"longfilename.text",
                                    "longfilename2.text",
                                    "Long File Name.doc",
                                    "a b.txt",
                                    "two.dots.txt",
                                    ".hidden",
                                    ".profile.bak",
                                    "ABCDEFGHIJ.TXT",
                                    "ABCDEFGHIJK.TXT",
                                    "UPPER.TXT",
                                    "upper.txt",
                                    "Upper.txt",
                                    "abc.",
                                    "x+y.txt",
                                    "\xc3\xa9t\xc3\xa9.txt",
                                    "LONGFI~1.TEX"};
  std::map<std::string, std::string> expect = {
      {"longfilename.text", "LONGFI~2.TEX"},  // ~1 belongs to the host entry of that spelling
      {"longfilename2.text", "LONGFI~3.TEX"},
      {"Long File Name.doc", "LONGFI~1.DOC"},
      {"a b.txt", "AB~1.TXT"},
      {"two.dots.txt", "TWODOT~1.TXT"},
      {".hidden", "HIDDEN~1"},
      {".profile.bak", "PROFIL~1.BAK"},
      {"ABCDEFGHIJ.TXT", "ABCDEF~1.TXT"},
      {"ABCDEFGHIJK.TXT", "ABCDEF~2.TXT"},
      {"UPPER.TXT", "UPPER.TXT"},  // the exact spelling keeps the plain name
      {"Upper.txt", "UPPER~1.TXT"},
      {"upper.txt", "UPPER~2.TXT"},
      {"abc.", "ABC~1"},
      {"x+y.txt", "XY~1.TXT"},
      {"\xc3\xa9t\xc3\xa9.txt", "T~1.TXT"},
      {"LONGFI~1.TEX", "LONGFI~1.TEX"},
  };
  EXPECT_EQ(Names(hosts), expect);
  // The same directory listed in another order gives the same names.
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  EXPECT_EQ(Names(reversed), expect);
}

TEST(Names, CaseVariantWithoutExactSpellingTakesPlainNameInByteOrder) {
  // R is 0x52 and r is 0x72, so Readme.txt goes first although it is listed second.
  auto names = Names({"readme.txt", "Readme.txt"});
  EXPECT_EQ(names["Readme.txt"], "README.TXT");
  EXPECT_EQ(names["readme.txt"], "README~1.TXT");
}

TEST(Names, ManyAliasesOfOneBasisStayUnique) {
  std::vector<std::string> hosts;
  hosts.reserve(1200);
  for (int i = 0; i < 1200; ++i) hosts.push_back("long name " + std::to_string(i) + ".txt");
  NameTable t;
  BuildNames(hosts, t);
  // Two hosts sharing one alias would share a key and leave the map smaller than the list.
  EXPECT_EQ(t.hostOf.size(), hosts.size());
  for (const auto& [dos, host] : t.hostOf) {
    std::string upper;
    EXPECT_TRUE(IsPlainName(dos, &upper)) << dos;
  }
  EXPECT_TRUE(t.hostOf.count("LONGNA~1.TXT"));
  // The tail grows at the base's cost to stay within eight: five letters before ~10, four before
  // ~100, three before ~1000.
  EXPECT_TRUE(t.hostOf.count("LONGN~10.TXT"));
  EXPECT_TRUE(t.hostOf.count("LONG~100.TXT"));
  EXPECT_TRUE(t.hostOf.count("LON~1000.TXT"));
}

TEST(Names, RandomDirectoriesGetUniqueValidNamesInAnyOrder) {
  std::mt19937 rng(12345);
  // Letters in both cases collide once upper-cased, the blank and the plus force aliases, and ~
  // with 1 can spell names that look like aliases themselves.
  const std::string alphabet = "aAbB.~ _-1x+";
  for (int round = 0; round < 20; ++round) {
    std::set<std::string> unique;
    while (unique.size() < 400) {
      std::string name;
      int len = 1 + static_cast<int>(rng() % 14);
      for (int i = 0; i < len; ++i) name += alphabet[rng() % alphabet.size()];
      if (name != "." && name != "..") unique.insert(name);
    }
    std::vector<std::string> hosts(unique.begin(), unique.end());
    NameTable t;
    BuildNames(hosts, t);
    // A DOS name for every host name, each a valid 8.3 name in upper case.
    std::set<std::string> mapped;
    for (const auto& [dos, host] : t.hostOf) {
      std::string upper;
      EXPECT_TRUE(IsPlainName(dos, &upper) && upper == dos) << dos;
      mapped.insert(host);
    }
    EXPECT_EQ(mapped, unique);
    std::shuffle(hosts.begin(), hosts.end(), rng);
    NameTable again;
    BuildNames(hosts, again);
    EXPECT_EQ(again.hostOf, t.hostOf);
  }
}

TEST(Names, AddedNameTakesNextFreeAlias) {
  NameTable t;
  BuildNames({"long file a.txt", "LONGFI~2.TXT"}, t);
  EXPECT_EQ(NameIfAdded("long file b.txt", t), "LONGFI~3.TXT");
  // The same answer as NameIfAdded gave, which therefore did not use up the number.
  EXPECT_EQ(AddName("long file b.txt", t), "LONGFI~3.TXT");
  EXPECT_EQ(AddName("notes.txt", t), "NOTES.TXT");
  // notes.txt keeps the plain name it was given, though BuildNames with both would hand it to
  // Notes.txt by byte order.
  EXPECT_EQ(AddName("Notes.txt", t), "NOTES~1.TXT");
  EXPECT_EQ(t.hostOf["LONGFI~3.TXT"], "long file b.txt");
}

}  // namespace
}  // namespace dos::detail
