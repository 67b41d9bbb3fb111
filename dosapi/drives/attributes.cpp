// Attribute bytes and packed dates of host entries.
#include <ctime>

#include "dosapi/drives/drive_state.h"

namespace dos::detail {

uint8_t AttributesOf(const std::string& hostName, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr = kAttrDirectory;
  } else {
    attr = kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  }
  if (!hostName.empty() && hostName[0] == '.') attr |= kAttrHidden;
  return attr;
}

void PackTime(time_t t, uint16_t& time, uint16_t& date) {
  // A scan packs the time of every entry, and the entries of one directory
  // mostly share their minute; no zone changes its offset within a minute,
  // so the broken-down minute is converted once and the seconds added.
  static time_t cachedMinute = -1;
  static struct tm cachedTm = {};
  const time_t minute = (t >= 0 ? t : t - 59) / 60;
  if (minute != cachedMinute || cachedMinute < 0) {
    const time_t start = minute * 60;
    localtime_r(&start, &cachedTm);
    cachedMinute = minute;
  }
  struct tm tm = cachedTm;
  tm.tm_sec += static_cast<int>(t - minute * 60);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    return;
  }
  if (year > 2107) {
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

time_t UnpackTime(uint16_t time, uint16_t date) {
  struct tm tm = {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

bool HoldsCurrentDir(const struct stat& dir) {
  for (int d = 0; d < kDrives; ++d) {
    if (!drives[d].mapped) continue;
    std::string path = drives[d].host;
    for (const Level& l : drives[d].cwd) {
      path = JoinHost(path, l.host);
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && st.st_dev == dir.st_dev && st.st_ino == dir.st_ino) return true;
    }
  }
  return false;
}

}  // namespace dos::detail
