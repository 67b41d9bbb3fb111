/*
 * Checks how host modification times and the packed DOS time and date words turn into each other,
 * in both directions. Expected values come from two sides: a host time built in the local zone,
 * and the words built by shifting fields together. The first test sets a host time and reads the
 * words through an open handle; the other two set words through a handle and look at the host file
 * with stat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/drives/handles.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::TempDrives;

// With tm_isdst at -1, mktime itself decides whether daylight saving holds on that date, so July
// and December cases both mean local wall-clock time.
time_t Local(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Seven bits of year reach 127, hence 1980 to 2107; 2024-07-15 packs to 44 << 9 | 7 << 5 | 15 =
// 22767.
uint16_t Date(int y, int mo, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d); }
// Five bits hold the seconds halved, so 31 and 30 both store 15 and an odd second is lost.
uint16_t Time(int h, int mi, int s) { return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

TEST(Times, HostTimesPackInTwoSecondStepsWithinTheDateRange) {
  TempDrives t("C");
  std::string host = t.HostPath('C', "F.TXT");
  dostest::WriteHostFile(host, "f");
  struct Case {
    time_t host;
    uint16_t time, date;
  } cases[] = {
      {Local(2024, 7, 15, 13, 45, 31), Time(13, 45, 30), Date(2024, 7, 15)},
      {Local(1980, 1, 1, 0, 0, 0), Time(0, 0, 0), Date(1980, 1, 1)},
      {Local(1975, 6, 1, 12, 0, 0), Time(0, 0, 0), Date(1980, 1, 1)},
      {Local(2107, 12, 31, 23, 59, 59), Time(23, 59, 58), Date(2107, 12, 31)},
  };
  // The host time is set before each open, so every case reads through a fresh handle.
  for (const Case& c : cases) {
    dostest::SetHostMtime(host, c.host);
    dos::Handle h;
    ASSERT_TRUE(dos::Open("C:\\F.TXT", 0, h).ok());
    uint16_t time = 0, date = 0;
    ASSERT_TRUE(dos::GetFileDateTime(h, time, date).ok());
    dos::Close(h);
    EXPECT_EQ(time, c.time) << c.host;
    EXPECT_EQ(date, c.date) << c.host;
  }
  // A host time after 2107 is clamped too (where time_t reaches it).
  if (sizeof(time_t) > 4) {
    dostest::SetHostMtime(host, Local(2110, 3, 1, 0, 0, 0));
    dos::Handle h;
    ASSERT_TRUE(dos::Open("C:\\F.TXT", 0, h).ok());
    uint16_t time = 0, date = 0;
    dos::GetFileDateTime(h, time, date);
    dos::Close(h);
    // Midnight in 2110 becomes the last moment the words can hold, not midnight of the last day.
    EXPECT_EQ(date, Date(2107, 12, 31));
    EXPECT_EQ(time, Time(23, 59, 58));
  }
}

TEST(Times, SettingSetsTheHostTimeExactly) {
  TempDrives t("C");
  dos::Handle h;
  ASSERT_TRUE(dos::Create("C:\\G.TXT", 0, h).ok());
  // An even second, 44, survives the halving, so the words and the host time can both be compared
  // exactly.
  ASSERT_TRUE(dos::SetFileDateTime(h, Time(8, 30, 44), Date(1999, 12, 31)).ok());
  uint16_t time = 0, date = 0;
  ASSERT_TRUE(dos::GetFileDateTime(h, time, date).ok());
  dos::Close(h);
  EXPECT_EQ(time, Time(8, 30, 44));
  EXPECT_EQ(date, Date(1999, 12, 31));
  struct stat st;
  ASSERT_EQ(stat(t.HostPath('C', "G.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, Local(1999, 12, 31, 8, 30, 44));
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

// A copy's exact time only when the words set are what the source's time
// packs to; a time set to another value is set as asked, in whole seconds.
TEST(Times, AnExactTimeOnlyForTheWordsItPacksTo) {
  TempDrives t("C");
  const struct timespec source = {Local(2024, 7, 15, 13, 45, 31), 123456789};
  const uint16_t time = Time(13, 45, 30), date = Date(2024, 7, 15);  // what it packs to
  struct Case {
    uint16_t time, date;
    struct timespec expected;
  } cases[] = {
      {time, date, source},
      {Time(13, 45, 28), Date(2024, 7, 15), {Local(2024, 7, 15, 13, 45, 28), 0}},
      {Time(8, 30, 44), Date(1999, 12, 31), {Local(1999, 12, 31, 8, 30, 44), 0}},
  };
  // The first case keeps second 31 and its nanoseconds though the word says 30; 28 packs one step
  // lower, 14 against 15, so the source no longer matches.
  for (const Case& c : cases) {
    dos::Handle h;
    ASSERT_TRUE(dos::Create("C:\\G.TXT", 0, h).ok());
    ASSERT_TRUE(dos::detail::SetFileDateTimeOf(h, c.time, c.date, source).ok());
    dos::Close(h);
    struct stat st;
    ASSERT_EQ(stat(t.HostPath('C', "G.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.expected.tv_sec) << c.time;
    EXPECT_EQ(st.st_mtim.tv_nsec, c.expected.tv_nsec) << c.time;
  }
}

}  // namespace
