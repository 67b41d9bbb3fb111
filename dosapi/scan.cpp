// Directory scans: a snapshot sorted by DOS name at the first step; each
// later step skips entries that have gone since and reports them as they
// are now.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dosapi/dirtable.h"
#include "dosapi/resolve.h"

namespace dos {

struct ScanState {
  ~ScanState() {
    if (dirFd >= 0) close(dirFd);
  }
  // Entries are looked at relative to the directory itself, so a step costs
  // one stat of a name, not a walk of the whole host path.
  int dirFd = -1;
  std::string dirHost;
  std::string parentHost;  // for ".."
  uint16_t attributeMask = 0;
  // The directory's sorted pairs as they were at the first step, shared
  // with its table; `own` holds the pairs that are not in it (the dots, a
  // single name). Both stay unchanged while `entries` points into them.
  std::shared_ptr<const detail::SortedNames> list;
  detail::SortedNames own;
  std::vector<const std::pair<std::string, std::string>*> entries;  // DOS name, host name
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
    const auto& [dos, host] = *s->entries[s->next++];
    struct stat st;
    int rc;
    if (host == "..") {
      rc = stat(s->parentHost.c_str(), &st);
    } else if (s->dirFd >= 0) {
      rc = host == "." ? fstat(s->dirFd, &st) : fstatat(s->dirFd, host.c_str(), &st, 0);
    } else {
      rc = stat((host == "." ? s->dirHost : JoinHost(s->dirHost, host)).c_str(), &st);
    }
    if (rc != 0) continue;  // gone since the snapshot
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
    if (p.found) s->own.emplace_back(p.name, p.host);
  } else {
    s->list = ListNames(p.dirHost);
    if (!s->list) {
      delete s;
      if (!DriveReady(p.drive)) return Critical(kDriveNotReady);
      return Result::Error(kPathNotFound);
    }
    if (!p.dirs.empty() && (attributeMask & kAttrDirectory)) {
      auto parent = p.dirs;
      parent.pop_back();
      s->parentHost = HostOf(p.drive, parent);
      for (const char* d : {".", ".."}) {
        if (MatchTemplate(tmpl, d)) s->own.emplace_back(d, d);
      }
    }
  }
  s->entries.reserve(s->own.size() + (s->list ? s->list->size() : 0));
  for (const auto& e : s->own) s->entries.push_back(&e);
  if (s->list) {
    for (const auto& e : *s->list) {
      if (MatchTemplate(tmpl, e.first)) s->entries.push_back(&e);
    }
  }
  s->dirFd = open(s->dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  record.state = s;
  return Step(record);
}

Result FindNext(SearchRecord& record) { return Step(record); }

}  // namespace dos
