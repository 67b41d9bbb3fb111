/*
 * Tests the file services on real host files: each test maps temporary directories to DOS drives,
 * prepares files through host calls and calls a service with DOS paths. Results are mostly read
 * back from the host side, so a wrong path translation cannot hide behind itself. The scan
 * functions share one search record, so FindFirstFile has to succeed before the getters or
 * FindNextFile are of use. Current drive and directory are state too, and the checks in those
 * tests depend on their order.
 */
#include "dosapi/fileserv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::MakeHostDir;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

// Appends the NUL that the services expect. It has to be the char '\0': the literal "\0" would be
// taken as an empty C string and add nothing.
std::string Z(const std::string& path) { return path + '\0'; }

// A missing file gives -1, which differs from the times set here, so the comparison fails rather
// than reading an unfilled struct.
time_t MtimeOf(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST(CopyFile, CopiesWholeFilesOfEveryBlockShapeWithDateAndTime) {
  TempDrives t("C;D");
  const time_t when = 1700000000;  // an even second in every zone
  // The sizes are 0, 1, 4096, 131072, 131073 and 393216 bytes: an empty file, whole multiples of
  // 128 KiB, and one with a single byte left over.
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{4096}, size_t{128} * 1024, size_t{128} * 1024 + 1, size_t{3} * 128 * 1024}) {
    std::string data(size, '\0');
    // As 131 is odd, 256 bytes in a row hold every byte value once, NUL, CR and 1Ah among them, so
    // a copy that treated the data as text would show.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + size);
    WriteHostFile(t.HostPath('C', "SRC.BIN"), data);
    dostest::SetHostMtime(t.HostPath('C', "SRC.BIN"), when);
    // From the second size on DST.BIN is left from the round before, so without `over` this would
    // be a clash.
    ASSERT_EQ(files::CopyFile(Z("C:\\SRC.BIN"), Z("D:\\DST.BIN"), true), 0) << size;
    EXPECT_EQ(ReadHostFile(t.HostPath('D', "DST.BIN")), data) << size;
    EXPECT_EQ(MtimeOf(t.HostPath('D', "DST.BIN")), when) << size;
  }
}

// The struct starts zeroed, so a file that is not there reads as second 0.
struct timespec ModifiedOf(const std::string& host) {
  struct stat st = {};
  stat(host.c_str(), &st);
  return st.st_mtim;
}

// UTIME_OMIT leaves the access time alone. The ASSERT ends only this helper on failure, not the
// test that called it.
void SetModified(const std::string& host, struct timespec t) {
  struct timespec times[2] = {{0, UTIME_OMIT}, t};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// The copy carries the source's date and time unchanged, so it gets the
// source's exact host time: odd seconds and fractions too, and a time
// before 1980 that DOS shows as 1980.
TEST(CopyFile, TheCopyGetsTheSourcesExactTime) {
  TempDrives t("C;D");
  // An odd second with a fraction, a fraction one nanosecond short of the next second (rounding
  // would carry it over), an even second, and a time in 1974.
  const struct timespec times[] = {{1700000001, 123456789}, {1700000000, 999999999}, {1700000000, 0}, {150000001, 500}};
  for (const auto& when : times) {
    // One copy goes to another drive and one stays on the source's drive; to[0] below picks the
    // drive letter to look under.
    for (const char* to : {"D:\\COPY.BIN", "C:\\COPY.BIN"}) {
      SCOPED_TRACE(std::to_string(when.tv_sec) + "." + std::to_string(when.tv_nsec) + " to " + to);
      WriteHostFile(t.HostPath('C', "SRC.BIN"), "data");
      SetModified(t.HostPath('C', "SRC.BIN"), when);
      ASSERT_EQ(files::CopyFile(Z("C:\\SRC.BIN"), Z(to), true), 0);
      const struct timespec got = ModifiedOf(t.HostPath(to[0], "COPY.BIN"));
      EXPECT_EQ(got.tv_sec, when.tv_sec);
      EXPECT_EQ(got.tv_nsec, when.tv_nsec);
    }
  }
}

// free= holds for a copy made inside the host: a file that fits exactly
// is copied, one byte more is a full disk.
TEST(CopyFile, FreeOptionLimitsACopyToTheByte) {
  TempDrives t("C;E,free=4096");
  WriteHostFile(t.HostPath('C', "FITS.BIN"), std::string(4096, 'f'));
  WriteHostFile(t.HostPath('C', "ONE.BIN"), "1");
  // This takes all 4096 free bytes, so the single byte of ONE.BIN below finds no room.
  ASSERT_EQ(files::CopyFile(Z("C:\\FITS.BIN"), Z("E:\\FITS.BIN")), 0);
  EXPECT_EQ(ReadHostFile(t.HostPath('E', "FITS.BIN")), std::string(4096, 'f'));
  EXPECT_EQ(files::CopyFile(Z("C:\\ONE.BIN"), Z("E:\\ONE.BIN")), files::kCopyIncomplete);
  EXPECT_FALSE(HostExists(t.HostPath('E', "ONE.BIN")));
  // Written over where both cannot be held at once: the old copy goes
  // first, as the new one surely fits in its place.
  ASSERT_EQ(files::CopyFile(Z("C:\\FITS.BIN"), Z("E:\\FITS.BIN"), true), 0);
  EXPECT_EQ(ReadHostFile(t.HostPath('E', "FITS.BIN")), std::string(4096, 'f'));
}

TEST(CopyFile, Failures) {
  TempDrives t("C;D;E,free=4096");
  WriteHostFile(t.HostPath('C', "SRC.TXT"), "source");
  WriteHostFile(t.HostPath('D', "RO.TXT"), "old");
  // Without host write permission the file is read-only to DOS.
  chmod(t.HostPath('D', "RO.TXT").c_str(), 0444);
  // Source errors come back as positive DOS codes: 2 when the file is missing, 3 when a directory
  // of its path is.
  EXPECT_EQ(files::CopyFile(Z("C:\\NONE.TXT"), Z("D:\\NEW.TXT")), 2);
  EXPECT_EQ(files::CopyFile(Z("C:\\NO\\SRC.TXT"), Z("D:\\NEW.TXT")), 3);
  EXPECT_FALSE(HostExists(t.HostPath('D', "NEW.TXT")));
  // A read-only destination stays as it was, settled or not.
  EXPECT_EQ(files::CopyFile(Z("C:\\SRC.TXT"), Z("D:\\RO.TXT"), true), files::kCopyRefused);
  // Read-only is reported before the clash, so the caller is not asked about a file it could not
  // replace anyway.
  EXPECT_EQ(files::CopyFile(Z("C:\\SRC.TXT"), Z("D:\\RO.TXT")), files::kCopyRefused);
  EXPECT_EQ(ReadHostFile(t.HostPath('D', "RO.TXT")), "old");
  // A missing directory on the destination side is a refusal (-1), not the DOS code 3 that the
  // source side gives.
  EXPECT_EQ(files::CopyFile(Z("C:\\SRC.TXT"), Z("D:\\NO\\X.TXT")), files::kCopyRefused);
  // A full disk: nothing is left of the copy, under any name.
  WriteHostFile(t.HostPath('C', "BIG.BIN"), std::string(5000, 'b'));
  EXPECT_EQ(files::CopyFile(Z("C:\\BIG.BIN"), Z("E:\\BIG.BIN")), files::kCopyIncomplete);
  // Listing the whole directory, not just testing for BIG.BIN, also catches a temporary file left
  // behind.
  EXPECT_EQ(dostest::ListHostDir(t.Host('E')), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "SRC.TXT")), "source");
}

TEST(CopyFile, TheCopyIsAPlainFile) {
  TempDrives t("C;D");
  WriteHostFile(t.HostPath('C', "RO.TXT"), "r");
  chmod(t.HostPath('C', "RO.TXT").c_str(), 0444);
  ASSERT_EQ(files::CopyFile(Z("C:\\RO.TXT"), Z("D:\\RO.TXT")), 0);
  uint16_t attr = 0;
  ASSERT_TRUE(dos::GetAttributes("D:\\RO.TXT", attr).ok());
  // Exactly the archive bit: the copy gets write permission for its owner although the source has
  // mode 0444, so it is not read-only.
  EXPECT_EQ(attr, dos::kAttrArchive);
  ASSERT_EQ(files::CopyFile(Z("C:\\RO.TXT"), Z("D:\\RO.TXT"), true), 0);  // and can be written over
}

TEST(CopyFile, NeverEmptiesItsOwnSource) {
  TempDrives t("C");
  WriteHostFile(t.HostPath('C', "data.txt"), "precious");
  // The link gives the file a second host name, so comparing path strings would not be enough to
  // know the source.
  ASSERT_EQ(symlink(t.HostPath('C', "data.txt").c_str(), t.HostPath('C', "LINK.TXT").c_str()), 0);
  std::string err;
  // Y is the directory above C's, which makes Y:\C\DATA.TXT and C:\DATA.TXT one file reached
  // through two drives.
  ASSERT_TRUE(dos::InitDrives("C=" + t.Host('C') + ";Y=" + t.Root(), &err));
  // Not settled to be written over, the source under another name is a
  // clash for the caller to ask about; settled, it is refused.
  for (const char* destination : {"C:\\DATA.TXT", "Y:\\C\\DATA.TXT", "C:\\LINK.TXT"}) {
    EXPECT_EQ(files::CopyFile(Z("C:\\DATA.TXT"), Z(destination)), files::kCopyClash) << destination;
    EXPECT_EQ(files::CopyFile(Z("C:\\DATA.TXT"), Z(destination), true), files::kCopyRefused) << destination;
  }
  EXPECT_EQ(ReadHostFile(t.HostPath('C', "data.txt")), "precious");
}

TEST(CopyFile, KeepsTheHostSpellingOfTheSameName) {
  TempDrives t("C;D");
  WriteHostFile(t.HostPath('C', "Notes.txt"), "n");
  WriteHostFile(t.HostPath('C', "My Long Name.doc"), "m");
  // The destination name equals the source's DOS name here and in the next copy, so the host
  // spelling is carried over; OTHER.TXT differs and stays as given.
  ASSERT_EQ(files::CopyFile(Z("C:\\NOTES.TXT"), Z("D:\\NOTES.TXT")), 0);
  ASSERT_EQ(files::CopyFile(Z("C:\\MYLONG~1.DOC"), Z("D:\\MYLONG~1.DOC")), 0);
  ASSERT_EQ(files::CopyFile(Z("C:\\NOTES.TXT"), Z("D:\\OTHER.TXT")), 0);
  EXPECT_EQ(dostest::ListHostDir(t.Host('D')),
            (std::vector<std::string>{"My Long Name.doc", "Notes.txt", "OTHER.TXT"}));
}

TEST(FileServices, ExistenceTests) {
  TempDrives t("C;D");
  WriteHostFile(t.HostPath('C', "A.TXT"), "a");
  // A leading dot makes the file hidden to DOS, which sees it under the short name SECRET~1.
  WriteHostFile(t.HostPath('C', ".secret"), "s");
  MakeHostDir(t.HostPath('C', "DIR"));
  EXPECT_EQ(files::FileExists(Z("C:\\A.TXT")), -1);
  EXPECT_EQ(files::FileExists(Z("C:\\SECRET~1")), -1);        // hidden files exist
  EXPECT_EQ(files::FindFirstFile(Z("C:\\SECRET~1"), 0), 18);  // but are not found with mask 0
  EXPECT_EQ(files::FileExists(Z("C:\\DIR")), 0);
  EXPECT_EQ(files::FileExists(Z("C:\\B.TXT")), 0);
  EXPECT_EQ(files::DirExists(Z("C:\\DIR")), -1);
  EXPECT_EQ(files::DirExists(Z("C:\\A.TXT")), 0);
}

TEST(FileServices, DirExistsLeavesDrivesAndDirectoriesAsTheyWere) {
  TempDrives t("C;D");
  MakeHostDir(t.HostPath('D', "work"));
  MakeHostDir(t.HostPath('D', "other"));
  // Sets D's own directory while C stays the current drive; the checks below need both facts.
  ASSERT_TRUE(dos::ChangeDir("D:\\WORK").ok());
  EXPECT_EQ(files::DirExists(Z("D:\\")), -1);
  EXPECT_EQ(files::DirExists(Z("D:\\OTHER")), -1);
  EXPECT_EQ(files::DirExists(Z("D:\\NONE")), 0);
  // Drives count from 0 here (2 is C), but from 1 in GetCurrentDir, where 4 is D.
  EXPECT_EQ(dos::CurrentDrive(), 2);
  std::string dir;
  dos::GetCurrentDir(4, dir);
  EXPECT_EQ(dir, "WORK");
  // A letter that names no drive: the rest is tested on the current drive.
  MakeHostDir(t.HostPath('C', "CDIR"));
  EXPECT_EQ(files::DirExists(Z("Q:\\CDIR")), -1);
  EXPECT_EQ(dos::CurrentDrive(), 2);
}

TEST(FileServices, ScanAndGetters) {
  TempDrives t("C");
  // More than 65535 bytes, so the size needs both of its 16-bit halves.
  WriteHostFile(t.HostPath('C', "B.TXT"), std::string(70000, 'b'));
  WriteHostFile(t.HostPath('C', "a.txt"), "a");
  struct tm tm = {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 6;
  tm.tm_mday = 15;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;  // kept in two-second steps
  // Lets mktime work out whether daylight saving time applies; a fixed value could shift the hour
  // in some zones.
  tm.tm_isdst = -1;
  dostest::SetHostMtime(t.HostPath('C', "B.TXT"), mktime(&tm));
  EXPECT_EQ(files::FindFirstFile("", 0), -1);
  ASSERT_EQ(files::FindFirstFile(Z("C:\\*.TXT"), 0), 0);
  std::string buf(12, ' ');
  // B.TXT was made first, yet a.txt has to be found first: the test relies on the scan's order by
  // name.
  EXPECT_EQ(files::FoundName(buf), 5);
  // Only the five characters of the name are written, in upper case; the rest of the buffer keeps
  // its blanks and gets no NUL.
  EXPECT_EQ(buf, "A.TXT       ");
  ASSERT_EQ(files::FindNextFile(), 0);
  std::string small(11, ' ');
  // One character short of the 12 that an 8.3 name with its dot may take, so it is refused even
  // though B.TXT would fit.
  EXPECT_EQ(files::FoundName(small), -1);
  EXPECT_EQ(small, std::string(11, ' '));
  int16_t low, high, h, m, s, mo, d, y;
  files::FoundSize(low, high);
  // 70000 is 1 * 65536 + 4464. The low half is signed, so one of 32768 or more would arrive
  // negative and has to be lifted by 65536.
  EXPECT_EQ(high * 65536 + (low < 0 ? low + 65536 : low), 70000);
  files::FoundTime(h, m, s);
  files::FoundDate(mo, d, y);
  // Second 31 reads as 30, and tm_mon 6 is July, since tm counts months from 0 and DOS from 1.
  EXPECT_EQ(std::vector<int>({h, m, s, mo, d, y}), std::vector<int>({13, 45, 30, 7, 15, 2024}));
  EXPECT_EQ(files::FoundAttr(), 0x20);
  EXPECT_EQ(files::FindNextFile(), 18);
  EXPECT_NE(files::FindFirstFile(Z("C:\\*.XYZ"), 0), 0);
}

TEST(FileServices, CurrentDriveAndDirectory) {
  TempDrives t("C;D");
  MakeHostDir(t.HostPath('D', "deep"));
  std::string text = "x:";
  files::CurrentDrive(text);
  EXPECT_EQ(text, "C:");
  std::string buf(64, '\0');
  // The root has the empty path: length 0, with a NUL in front.
  EXPECT_EQ(files::CurrentDir(buf), 0);
  EXPECT_EQ(buf[0], '\0');
  files::SelectDrive("d");
  EXPECT_EQ(dos::CurrentDrive(), 3);
  ASSERT_TRUE(dos::ChangeDir("DEEP").ok());
  std::string buf2(64, '\0');
  EXPECT_EQ(files::CurrentDir(buf2), 4);
  EXPECT_EQ(buf2.substr(0, 5), std::string("DEEP\0", 5));
  // Q names no drive, so the current one stays D.
  files::SelectDrive("Q");
  EXPECT_EQ(dos::CurrentDrive(), 3);
  // No 64-character limit: a deep directory comes back whole.
  std::string dos = "", host = t.HostPath('D', "deep");
  // Twelve levels make 85 characters with their backslashes, 90 with "DEEP\" in front, well past
  // 64.
  for (int i = 0; i < 12; ++i) {
    host += "/LEVEL" + std::to_string(i);
    MakeHostDir(host);
    dos += std::string(dos.empty() ? "" : "\\") + "LEVEL" + std::to_string(i);
  }
  // The path is relative to DEEP, the current directory, hence the 5 added below. The local string
  // `dos` does not hide the namespace, as lookup before :: skips variables.
  ASSERT_TRUE(dos::ChangeDir(dos).ok());
  std::string buf3(64, '\0');
  int16_t n = files::CurrentDir(buf3);
  EXPECT_EQ(n, static_cast<int16_t>(5 + dos.size()));
  EXPECT_EQ(buf3.substr(0, n), "DEEP\\" + dos);
}

}  // namespace
