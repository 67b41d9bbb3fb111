// The DOS error code of each service in each case, on temporary drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::MakeHostDir;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

// C:\ holds FILE.TXT, RO.TXT (read-only), .hidden, DIR\ (with IN.TXT),
// EMPTY\ and lower.txt.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHostFile(t.HostPath('C', "FILE.TXT"), "file");
    WriteHostFile(t.HostPath('C', "RO.TXT"), "ro");
    chmod(t.HostPath('C', "RO.TXT").c_str(), 0444);
    WriteHostFile(t.HostPath('C', ".hidden"), "h");
    WriteHostFile(t.HostPath('C', "lower.txt"), "lower");
    MakeHostDir(t.HostPath('C', "DIR"));
    WriteHostFile(t.HostPath('C', "DIR/IN.TXT"), "in");
    MakeHostDir(t.HostPath('C', "EMPTY"));
  }
  TempDrives t{"C;D"};
};

// One service call and the DOS code it must give. The call is stored rather than made, so building
// a table of cases touches no files; each runs when Check reaches it.
struct Case {
  const char* what;
  std::function<dos::Result()> call;
  uint16_t code;  // 0: success
};

// Compares one call with its expected code and names the case in any failure, so that one wrong
// code does not stop the rest of the table.
void Check(const Case& c) {
  dos::Result r = c.call();
  if (c.code == 0) {
    EXPECT_TRUE(r.ok()) << c.what << ": error " << r.code;
  } else {
    EXPECT_TRUE(r.error()) << c.what;
    EXPECT_EQ(r.code, c.code) << c.what;
  }
}

// Opens and closes at once, so that no handle stays open to affect the cases after it. Only the
// result of the open is returned.
dos::Result Open(const char* path, uint8_t mode) {
  dos::Handle h;
  dos::Result r = dos::Open(path, mode, h);
  if (r.ok()) dos::Close(h);
  return r;
}

// Like Open above, but on success an existing file has been emptied, so it suits only cases where
// that does no harm.
dos::Result Create(const char* path, uint16_t attr = 0) {
  dos::Handle h;
  dos::Result r = dos::Create(path, attr, h);
  if (r.ok()) dos::Close(h);
  return r;
}

// Keeps the result and drops the attribute, for cases that are about the error code alone.
dos::Result Attr(const char* path) {
  uint16_t a;
  return dos::GetAttributes(path, a);
}

// The cases run in order on one shared tree, and the only one that succeeds opens a file for
// reading, so no case depends on what an earlier one did. Drive D is there for the rename across
// drives, which must give 17.
TEST_F(Services, ErrorCodesOfEachCase) {
  // The same mistake gets different codes from different services, so they cannot be merged: a
  // wildcard gives 2 from create and open but 3 from mkdir, delete, getattr and rename. A hidden
  // file is not found by delete (2), yet refuses to be created over with attribute 0 (5). For
  // open, 0x40 leaves the access code in the low bits at 0, which is reading, while access code 3
  // is refused with 12.
  const Case cases[] = {
      {"mkdir: parent missing", [] { return dos::MakeDir("C:\\NO\\NEW"); }, 3},
      {"mkdir: exists as a directory", [] { return dos::MakeDir("C:\\DIR"); }, 5},
      {"mkdir: exists as a file", [] { return dos::MakeDir("C:\\FILE.TXT"); }, 5},
      {"mkdir: trailing backslash", [] { return dos::MakeDir("C:\\NEW\\"); }, 3},
      {"mkdir: wildcards", [] { return dos::MakeDir("C:\\N*"); }, 3},
      {"rmdir: not empty", [] { return dos::RemoveDir("C:\\DIR"); }, 5},
      {"rmdir: missing", [] { return dos::RemoveDir("C:\\NODIR"); }, 3},
      {"rmdir: a file", [] { return dos::RemoveDir("C:\\FILE.TXT"); }, 5},
      {"rmdir: root", [] { return dos::RemoveDir("C:\\"); }, 5},
      {"chdir: missing", [] { return dos::ChangeDir("C:\\NODIR"); }, 3},
      {"chdir: a file", [] { return dos::ChangeDir("C:\\FILE.TXT"); }, 3},
      {"chdir: above the root", [] { return dos::ChangeDir("C:\\.."); }, 3},
      {"chdir: invalid drive", [] { return dos::ChangeDir("Q:\\"); }, 15},
      {"create: read-only file", [] { return Create("C:\\RO.TXT"); }, 5},
      {"create: hidden file, attribute 0", [] { return Create("C:\\HIDDEN~1"); }, 5},
      {"create: path missing", [] { return Create("C:\\NO\\X.TXT"); }, 3},
      {"create: a directory", [] { return Create("C:\\DIR"); }, 5},
      {"create: directory attribute", [] { return Create("C:\\NEW.TXT", 0x10); }, 5},
      {"create: wildcards", [] { return Create("C:\\*.TXT"); }, 2},
      {"open: missing", [] { return Open("C:\\NONE.TXT", 0); }, 2},
      {"open: path missing", [] { return Open("C:\\NO\\FILE.TXT", 0); }, 3},
      {"open: a path through a file", [] { return Open("C:\\FILE.TXT\\X", 0); }, 3},
      {"open: a directory", [] { return Open("C:\\DIR", 0); }, 5},
      {"open: read-only for writing", [] { return Open("C:\\RO.TXT", 1); }, 5},
      {"open: read-only for both", [] { return Open("C:\\RO.TXT", 2); }, 5},
      {"open: read-only for reading", [] { return Open("C:\\RO.TXT", 0x40); }, 0},
      {"open: access code 3", [] { return Open("C:\\FILE.TXT", 3); }, 12},
      {"open: wildcards", [] { return Open("C:\\F*.TXT", 0); }, 2},
      {"open: ill-formed name", [] { return Open("C:\\A.B.C", 0); }, 2},
      {"open: ill-formed directory", [] { return Open("C:\\A.B.C\\X", 0); }, 3},
      {"delete: missing", [] { return dos::Delete("C:\\NONE.TXT"); }, 2},
      {"delete: path missing", [] { return dos::Delete("C:\\NO\\NONE.TXT"); }, 3},
      {"delete: read-only", [] { return dos::Delete("C:\\RO.TXT"); }, 5},
      {"delete: hidden", [] { return dos::Delete("C:\\HIDDEN~1"); }, 2},
      {"delete: a directory", [] { return dos::Delete("C:\\EMPTY"); }, 5},
      {"delete: wildcards", [] { return dos::Delete("C:\\*.TXT"); }, 3},
      {"getattr: missing", [] { return Attr("C:\\NONE.TXT"); }, 2},
      {"getattr: path missing", [] { return Attr("C:\\NO\\NONE.TXT"); }, 3},
      {"getattr: wildcards", [] { return Attr("C:\\*.TXT"); }, 3},
      {"setattr: volume bit", [] { return dos::SetAttributes("C:\\FILE.TXT", 0x08); }, 5},
      {"setattr: directory bit on a file", [] { return dos::SetAttributes("C:\\FILE.TXT", 0x10); }, 5},
      {"setattr: missing", [] { return dos::SetAttributes("C:\\NONE.TXT", 0); }, 2},
      {"rename: source missing", [] { return dos::Rename("C:\\NONE.TXT", "C:\\X.TXT"); }, 2},
      {"rename: source path missing", [] { return dos::Rename("C:\\NO\\A.TXT", "C:\\X.TXT"); }, 3},
      {"rename: target exists", [] { return dos::Rename("C:\\FILE.TXT", "C:\\LOWER.TXT"); }, 5},
      {"rename: target is a directory", [] { return dos::Rename("C:\\FILE.TXT", "C:\\DIR"); }, 5},
      {"rename: target path missing", [] { return dos::Rename("C:\\FILE.TXT", "C:\\NO\\X.TXT"); }, 3},
      {"rename: other drive", [] { return dos::Rename("C:\\FILE.TXT", "D:\\FILE.TXT"); }, 17},
      {"rename: wildcard source", [] { return dos::Rename("C:\\*.TXT", "C:\\X.TXT"); }, 3},
      {"rename: wildcard target", [] { return dos::Rename("C:\\FILE.TXT", "C:\\*.BAK"); }, 3},
      {"rename: directory to another parent", [] { return dos::Rename("C:\\EMPTY", "C:\\DIR\\EMPTY"); }, 5},
      {"rename: onto itself", [] { return dos::Rename("C:\\FILE.TXT", "C:\\file.txt"); }, 5},
      {"rename: invalid drive", [] { return dos::Rename("Q:\\FILE.TXT", "Q:\\X.TXT"); }, 15},
  };
  for (const Case& c : cases) Check(c);
  // Nothing of the refused calls changed the tree.
  EXPECT_EQ(dostest::ListHostDir(t.Host('C')),
            (std::vector<std::string>{".hidden", "DIR", "EMPTY", "FILE.TXT", "RO.TXT", "lower.txt"}));
  // The listing above compares names only; this shows that the refused create and the refused
  // opens for writing did not empty the file.
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "RO.TXT")), "ro");
}

// Each drive has a current directory of its own, and all of them are protected, not just that of
// the default drive. The rule applies however the directory is named, so "." is refused like the
// full path.
TEST_F(Services, CurrentDirectoryOfAnyDriveCannotBeRemovedOrRenamed) {
  MakeHostDir(t.HostPath('D', "work"));
  ASSERT_TRUE(dos::ChangeDir("D:\\WORK").ok());
  ASSERT_TRUE(dos::ChangeDir("C:\\EMPTY").ok());
  EXPECT_EQ(dos::RemoveDir("D:\\WORK").code, dos::kCurrentDirectory);
  EXPECT_EQ(dos::RemoveDir("C:\\EMPTY").code, dos::kCurrentDirectory);
  EXPECT_EQ(dos::RemoveDir(".").code, dos::kCurrentDirectory);
  EXPECT_EQ(dos::Rename("D:\\WORK", "D:\\OTHER").code, dos::kCurrentDirectory);
  // Moving D's current directory back to its root lifts the protection, and the same rename that
  // was refused now succeeds.
  ASSERT_TRUE(dos::ChangeDir("D:\\").ok());
  EXPECT_TRUE(dos::Rename("D:\\WORK", "D:\\OTHER").ok());
  EXPECT_TRUE(dos::RemoveDir("D:\\OTHER").ok());
  EXPECT_FALSE(HostExists(t.HostPath('D', "work")));
}

// Opening finds the host file whatever the case of the DOS path, and must not make a second file
// beside it. Writing 3 bytes at the start of "lower" gives "LOWer", so the open also kept the old
// contents.
TEST_F(Services, LookupIgnoresCaseAndKeepsHostSpelling) {
  dos::Handle h;
  ASSERT_TRUE(dos::Open("c:\\Lower.Txt", dos::kOpenReadWrite, h).ok());
  uint32_t done = 0;
  ASSERT_TRUE(dos::Write(h, "LOW", 3, done).ok());
  dos::Close(h);
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "lower.txt")), "LOWer");
  // A rename into another directory keeps the host spelling, a new name is
  // upper case.
  ASSERT_TRUE(dos::Rename("C:\\LOWER.TXT", "C:\\DIR\\LOWER.TXT").ok());
  // The DOS name stays LOWER.TXT in this move, so the host name is carried over as it was. The
  // next rename gives a different DOS name, and that one is written in upper case.
  EXPECT_TRUE(HostExists(t.HostPath('C', "DIR/lower.txt")));
  ASSERT_TRUE(dos::Rename("C:\\DIR\\LOWER.TXT", "C:\\DIR\\new.txt").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "DIR/NEW.TXT")));
  ASSERT_TRUE(dos::MakeDir("C:\\made").ok());
  EXPECT_TRUE(HostExists(t.HostPath('C', "MADE")));
}

// A directory can be renamed within its parent, and files can then be moved into it under its new
// name. The last rename uses paths without a drive letter and a target that passes through "..",
// which must resolve to C:\FULL.
TEST_F(Services, RenameMovesFilesAndRenamesDirectoriesInPlace) {
  ASSERT_TRUE(dos::Rename("C:\\EMPTY", "C:\\FULL").ok());
  ASSERT_TRUE(dos::Rename("C:\\FILE.TXT", "C:\\FULL\\MOVED.TXT").ok());
  ASSERT_TRUE(dos::Rename("\\DIR\\IN.TXT", "\\DIR\\..\\FULL\\IN.TXT").ok());
  EXPECT_EQ(dostest::ListHostDir(t.HostPath('C', "FULL")), (std::vector<std::string>{"IN.TXT", "MOVED.TXT"}));
  EXPECT_TRUE(dostest::ListHostDir(t.HostPath('C', "DIR")).empty());
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "FULL/MOVED.TXT")), "file");
}

// A ".." at the root is an error and not a step that stays there. In C:\DIR\..\..\FILE.TXT the
// first ".." reaches the root and the second fails, though FILE.TXT exists in the root.
TEST_F(Services, DotDotNeverClimbsAboveTheRoot) {
  EXPECT_EQ(dos::ChangeDir("..").code, dos::kPathNotFound);
  EXPECT_EQ(Open("..\\FILE.TXT", 0).code, dos::kPathNotFound);
  EXPECT_EQ(Open("C:\\DIR\\..\\..\\FILE.TXT", 0).code, dos::kPathNotFound);
  EXPECT_TRUE(Open("C:\\DIR\\..\\FILE.TXT", 0).ok());
  EXPECT_TRUE(Open("C:\\DIR\\.\\IN.TXT", 0).ok());
  ASSERT_TRUE(dos::ChangeDir("DIR").ok());
  EXPECT_TRUE(Open("..\\FILE.TXT", 0).ok());
  ASSERT_TRUE(dos::ChangeDir("..").ok());
  // Filled beforehand, so that the empty string expected below can only come from the call. Drive
  // 0 is the default drive, and its root is reported as an empty string.
  std::string dir = "x";
  dos::GetCurrentDir(0, dir);
  EXPECT_EQ(dir, "");
  // A directory named before ".." must exist.
  EXPECT_EQ(dos::ChangeDir("C:\\NODIR\\..").code, dos::kPathNotFound);
}

// The link targets are relative, so the host resolves them in the directory that holds the links.
// One leads to a directory, one to a file and one to nothing.
TEST_F(Services, LinksAreWhatTheyPointTo) {
  ASSERT_EQ(symlink("DIR", t.HostPath('C', "lnk").c_str()), 0);
  ASSERT_EQ(symlink("FILE.TXT", t.HostPath('C', "flink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", t.HostPath('C', "DANGLING").c_str()), 0);
  EXPECT_TRUE(Open("C:\\LNK\\IN.TXT", 0).ok());
  uint16_t a = 0;
  ASSERT_TRUE(dos::GetAttributes("C:\\LNK", a).ok());
  // Exactly the directory bit: the link gets the attribute of its target and nothing that marks it
  // as a link.
  EXPECT_EQ(a, dos::kAttrDirectory);
  ASSERT_TRUE(dos::ChangeDir("LNK").ok());
  ASSERT_TRUE(dos::ChangeDir("..").ok());  // back to the DOS parent, not the link's
  std::string dir = "x";
  dos::GetCurrentDir(0, dir);
  EXPECT_EQ(dir, "");
  EXPECT_TRUE(Open("C:\\FLINK", 0).ok());
  // A dangling link is no entry, and nothing is made through it.
  EXPECT_EQ(Open("C:\\DANGLING", 0).code, dos::kFileNotFound);
  // A plain host open that creates files would follow the link and make "nowhere", so create has
  // to refuse the name, although open reports it as not found.
  EXPECT_EQ(Create("C:\\DANGLING").code, dos::kAccessDenied);
  EXPECT_FALSE(HostExists(t.HostPath('C', "nowhere")));
}

TEST_F(Services, PathEndsAtItsNul) {
  // The explicit length of 19 keeps the text behind the NUL in the string: 11 characters of path,
  // the NUL and 7 of "garbage".
  std::string path("C:\\FILE.TXT\0garbage", 19);
  EXPECT_TRUE(Open(path.c_str(), 0).ok());
  dos::Handle h;
  // c_str() above already ends at the NUL for a function that takes a C string. Here the whole
  // string is handed over, so the layer must cut it itself.
  EXPECT_TRUE(dos::Open(path, 0, h).ok());
  dos::Close(h);
}

// A host lets root write to files without write permission, and deleting depends on the
// directory's permissions, not the file's. The refusals therefore have to come from the layer's
// own check of the attribute.
TEST_F(Services, ReadOnlyRulesHoldForEveryUser) {
  // A read-only file can be renamed, not written or deleted.
  EXPECT_TRUE(dos::Rename("C:\\RO.TXT", "C:\\RO2.TXT").ok());
  EXPECT_EQ(dos::Delete("C:\\RO2.TXT").code, dos::kAccessDenied);
  ASSERT_TRUE(dos::SetAttributes("C:\\RO2.TXT", 0).ok());
  EXPECT_TRUE(dos::Delete("C:\\RO2.TXT").ok());
  ASSERT_TRUE(dos::SetAttributes("C:\\FILE.TXT", dos::kAttrReadOnly).ok());
  uint16_t a = 0;
  ASSERT_TRUE(dos::GetAttributes("C:\\FILE.TXT", a).ok());
  // Only the read-only bit was set, yet archive is reported with it: a plain file shows 0x20 here,
  // whatever was asked for.
  EXPECT_EQ(a, dos::kAttrArchive | dos::kAttrReadOnly);
}

// Files show archive (0x20), with read-only (0x01) or hidden (0x02) added; directories show 0x10
// alone. The root has no entry of its own in a parent but must answer like any directory, also
// when reached through "DIR\..".
TEST_F(Services, AttributesOfEachKind) {
  struct {
    const char* path;
    uint16_t attr;
  } cases[] = {{"C:\\FILE.TXT", 0x20}, {"C:\\RO.TXT", 0x21}, {"C:\\HIDDEN~1", 0x22},
               {"C:\\DIR", 0x10},      {"C:\\", 0x10},       {"C:\\DIR\\..", 0x10}};
  for (const auto& c : cases) {
    // A value no case expects, so a call that succeeds without storing an attribute is caught.
    uint16_t a = 0xFFFF;
    ASSERT_TRUE(dos::GetAttributes(c.path, a).ok()) << c.path;
    EXPECT_EQ(a, c.attr) << c.path;
  }
}

TEST_F(Services, CreateEmptiesAndReadWriteSeek) {
  dos::Handle h;
  // FILE.TXT already holds "file"; create empties it, so the file ends up with the written bytes
  // alone.
  ASSERT_TRUE(dos::Create("C:\\FILE.TXT", 0, h).ok());
  uint32_t done = 0, pos = 0;
  ASSERT_TRUE(dos::Write(h, "0123456789", 10, done).ok());
  EXPECT_EQ(done, 10u);
  ASSERT_TRUE(dos::Seek(h, 2, 0, pos).ok());
  char buf[16] = {};
  // Asks for 16 bytes with 8 left after offset 2. Reaching the end of the file is no error; `done`
  // tells how much arrived.
  ASSERT_TRUE(dos::Read(h, buf, sizeof buf, done).ok());
  EXPECT_EQ(std::string(buf, done), "23456789");
  // Origin 2 counts from the end: 10 - 3 = 7. The empty write then cuts the file at that position,
  // leaving the 7 bytes "0123456".
  ASSERT_TRUE(dos::Seek(h, -3, 2, pos).ok());
  EXPECT_EQ(pos, 7u);
  ASSERT_TRUE(dos::Write(h, "", 0, done).ok());  // a write of nothing cuts the file here
  dos::Close(h);
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "FILE.TXT")), "0123456");
  // `h` still holds the old number after the close, and that number must no longer be accepted.
  EXPECT_EQ(dos::Close(h).code, dos::kInvalidHandle);
  EXPECT_EQ(dos::Read(h, buf, 1, done).code, dos::kInvalidHandle);
  ASSERT_TRUE(dos::Open("C:\\FILE.TXT", dos::kOpenRead, h).ok());
  // The access mode given at open binds the handle, even though the file itself may be both read
  // and written. The second half checks the opposite direction.
  EXPECT_EQ(dos::Write(h, "x", 1, done).code, dos::kAccessDenied);
  dos::Close(h);
  ASSERT_TRUE(dos::Open("C:\\FILE.TXT", dos::kOpenWrite, h).ok());
  EXPECT_EQ(dos::Read(h, buf, 1, done).code, dos::kAccessDenied);
  dos::Close(h);
}

// The attribute governs later opens, not the handle that create returns. A program can thus make a
// read-only file and still fill it.
TEST_F(Services, CreateWithReadOnlyAttributeStillWritesThroughItsHandle) {
  dos::Handle h;
  ASSERT_TRUE(dos::Create("C:\\NEW.TXT", dos::kAttrReadOnly, h).ok());
  uint32_t done = 0;
  EXPECT_TRUE(dos::Write(h, "abc", 3, done).ok());
  dos::Close(h);
  uint16_t a = 0;
  ASSERT_TRUE(dos::GetAttributes("C:\\NEW.TXT", a).ok());
  EXPECT_EQ(a, 0x21);
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "NEW.TXT")), "abc");
}

TEST_F(Services, SameHostEntryThroughTwoLetters) {
  TempDrives both("C;D");
  WriteHostFile(both.HostPath('C', "A.TXT"), "a");
  std::string err;
  // Maps the drives anew so that E is the host directory that contains C's. The root of C is then
  // also E:\C, which gives each entry below it two DOS paths.
  ASSERT_TRUE(dos::InitDrives("C=" + both.Host('C') + ";E=" + both.Root(), &err)) << err;
  EXPECT_TRUE(dos::SameHostEntry("C:\\A.TXT", "E:\\C\\a.txt"));
  EXPECT_TRUE(dos::SameHostEntry("C:\\", "E:\\C"));
  // Sharing a host directory is not enough: a file and the directory that holds it are different
  // entries. The line after it compares with B.TXT, which was never created.
  EXPECT_FALSE(dos::SameHostEntry("C:\\A.TXT", "E:\\C"));
  EXPECT_FALSE(dos::SameHostEntry("C:\\A.TXT", "C:\\B.TXT"));
}

}  // namespace
