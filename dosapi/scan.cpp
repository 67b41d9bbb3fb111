// Directory scans: a snapshot sorted by DOS name at the first step; each
// later step skips entries that have gone since and reports them as they
// are now.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dosapi/dirtable.h"
#include "dosapi/resolve.h"

namespace dos {

struct ScanState {
  std::string dirHost;
  std::string parentHost;  // for ".."
  uint16_t attributeMask = 0;
  std::vector<std::pair<std::string, std::string>> entries;  // DOS name, host name
  size_t next = 0;
};

SearchRecord::~SearchRecord() { delete state; }

using namespace detail;

namespace {

// The "at most" rule: hidden, system and directory entries only when the
// mask asks for them; read-only and archive never matter.
bool Admitted(uint8_t attr, uint16_t mask) {
  return (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

Result Step(SearchRecord& record) {
  ScanState* s = record.state;
  if (!s) return Result::Error(kNoMoreFiles);
  while (s->next < s->entries.size()) {
    const auto& [dos, host] = s->entries[s->next++];
    std::string path = host == "." ? s->dirHost : host == ".." ? s->parentHost : JoinHost(s->dirHost, host);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // gone since the snapshot
    uint8_t attr = (host == "." || host == "..") ? kAttrDirectory : AttributesOf(host, st);
    if (!Admitted(attr, s->attributeMask)) continue;
    record.attribute = attr;
    PackTime(st.st_mtime, record.time, record.date);
    record.size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, dos.data(), std::min<size_t>(dos.size(), 12));
    return Result::Ok();
  }
  delete s;
  record.state = nullptr;
  return Result::Error(kNoMoreFiles);
}

}  // namespace

Result FindFirst(std::string_view mask, uint16_t attributeMask, SearchRecord& record) {
  delete record.state;
  record.state = nullptr;
  DosPath p;
  Result r = Resolve(mask, p);
  if (!r.ok()) return r;
  if (p.name.empty()) return Result::Error(kNoMoreFiles);
  char tmpl[11];
  if (!MakeTemplate(p.typed, tmpl)) return Result::Error(kFileNotFound);
  // No volume labels here: a search for the label alone finds nothing.
  if ((attributeMask & ~(kAttrReadOnly | kAttrArchive)) == kAttrVolume) return Result::Error(kNoMoreFiles);
  auto* s = new ScanState;
  s->dirHost = p.dirHost;
  s->attributeMask = attributeMask;
  if (!TemplateHasWild(tmpl)) {
    // One name: a lookup, not a listing.
    if (p.found) s->entries.emplace_back(p.name, p.host);
  } else {
    std::vector<std::pair<std::string, std::string>> names;
    if (!ListNames(p.dirHost, names)) {
      delete s;
      if (!DriveReady(p.drive)) return Critical(kDriveNotReady);
      return Result::Error(kPathNotFound);
    }
    for (auto& e : names) {
      if (MatchTemplate(tmpl, e.first)) s->entries.push_back(std::move(e));
    }
    std::sort(s->entries.begin(), s->entries.end());
    if (!p.dirs.empty() && (attributeMask & kAttrDirectory)) {
      auto parent = p.dirs;
      parent.pop_back();
      s->parentHost = HostOf(p.drive, parent);
      std::vector<std::pair<std::string, std::string>> dots;
      for (const char* d : {".", ".."}) {
        if (MatchTemplate(tmpl, d)) dots.emplace_back(d, d);
      }
      s->entries.insert(s->entries.begin(), dots.begin(), dots.end());
    }
  }
  record.state = s;
  return Step(record);
}

Result FindNext(SearchRecord& record) { return Step(record); }

}  // namespace dos
