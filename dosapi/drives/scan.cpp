// Directory scans: a snapshot sorted by DOS name at the first step; each
// later step skips entries that have gone since and reports them as they
// are now.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "dosapi/console/events.h"
#include "dosapi/drives/dirtable.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/drives/staging.h"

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
  // The directory's sorted entries as they were at the first step, shared
  // with its table; `own` holds the entries that are not in it (the dots,
  // a single name). Both stay unchanged while `entries` points into them.
  std::shared_ptr<const detail::SortedNames> list;
  detail::SortedNames own;
  std::vector<const detail::ListedName*> entries;
  size_t next = 0;
  // The directory as the list knew it: while its table, kept current by
  // the layer's own changes, still holds an entry as the list does, the
  // entry has not gone and is what the reading said it is.
  detail::ListStamp stamp;
  // The entry whose details are still to be read.
  const detail::ListedName* due = nullptr;
};

SearchRecord::~SearchRecord() { delete state; }

using namespace detail;

uint64_t detail::eventCount = 0;

namespace {

long entryLooks = 0;

// The "at most" rule: hidden, system and directory entries only when the
// mask asks for them; read-only and archive never matter.
bool Admitted(uint8_t attr, uint16_t mask) {
  return (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

bool IsDot(const std::string& host) { return host == "." || host == ".."; }

// The entry's status now, links followed.
bool LookAt(const ScanState& s, const std::string& host, struct stat& st) {
  ++entryLooks;
  if (host == "..") return stat(s.parentHost.c_str(), &st) == 0;
  if (s.dirFd >= 0) return (host == "." ? fstat(s.dirFd, &st) : fstatat(s.dirFd, host.c_str(), &st, 0)) == 0;
  return stat((host == "." ? s.dirHost : JoinHost(s.dirHost, host)).c_str(), &st) == 0;
}

uint8_t AttributesNow(const std::string& host, const struct stat& st) {
  return IsDot(host) ? kAttrDirectory : AttributesOf(host, st);
}

void FillDetails(SearchRecord& record, uint8_t attr, const struct stat& st) {
  record.attribute = attr;
  PackTime(st.st_mtime, record.time, record.date);
  record.size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  record.detailsDue = false;
}

void SetName(SearchRecord& record, const std::string& dos) {
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, dos.data(), std::min<size_t>(dos.size(), 12));
}

// The attribute an entry the reading has told of: what admission needs,
// without the read-only bit that only a look at the entry gives.
uint8_t KnownAttributes(const ListedName& e) {
  uint8_t attr = e.kind == EntryKind::kDirectory ? kAttrDirectory : kAttrArchive;
  if (e.host[0] == '.') attr |= kAttrHidden;
  return attr;
}

Result Step(SearchRecord& record) {
  ScanState* s = record.state;
  if (!s) return Result::Error(kNoMoreFiles);
  s->due = nullptr;
  record.detailsDue = false;
  while (s->next < s->entries.size()) {
    const ListedName& e = *s->entries[s->next++];
    if (s->list && StillListed(s->dirHost, s->stamp, e)) {
      const uint8_t attr = KnownAttributes(e);
      if (!Admitted(attr, s->attributeMask)) continue;
      record.attribute = attr;
      record.time = record.date = 0;
      record.size = 0;
      record.detailsDue = true;
      s->due = &e;
      SetName(record, e.dos);
      return Result::Ok();
    }
    struct stat st;
    if (!LookAt(*s, e.host, st)) continue;  // gone since the snapshot
    const uint8_t attr = AttributesNow(e.host, st);
    if (!Admitted(attr, s->attributeMask)) continue;
    FillDetails(record, attr, st);
    SetName(record, e.dos);
    return Result::Ok();
  }
  // The record keeps the last entry found, details and all.
  FoundDetails(record);
  delete s;
  record.state = nullptr;
  return Result::Error(kNoMoreFiles);
}

}  // namespace

const SearchRecord& FoundDetails(SearchRecord& record) {
  if (!record.detailsDue || !record.state || !record.state->due) return record;
  const ListedName& e = *record.state->due;
  record.state->due = nullptr;
  struct stat st;
  if (LookAt(*record.state, e.host, st)) {
    FillDetails(record, AttributesNow(e.host, st), st);
  } else {
    // Gone between the step and this look: the record keeps what the
    // directory's reading said, with no size and the earliest date.
    record.detailsDue = false;
    record.time = 0;
    record.date = (1 << 5) | 1;
  }
  return record;
}

Result FindFirst(std::string_view mask, uint16_t attributeMask, SearchRecord& record) {
  delete record.state;
  record.state = nullptr;
  record.detailsDue = false;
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
    if (p.found && !IsTempName(p.host)) s->own.push_back({p.name, p.host, EntryKind::kUnknown});
  } else {
    s->list = ListNames(p.dirHost, &s->stamp);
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
        if (MatchTemplate(tmpl, d)) s->own.push_back({d, d, EntryKind::kUnknown});
      }
    }
  }
  s->entries.reserve(s->own.size() + (s->list ? s->list->size() : 0));
  for (const auto& e : s->own) s->entries.push_back(&e);
  if (s->list) {
    // A copy's temporary file is no entry of the directory to DOS.
    for (const auto& e : *s->list) {
      if (MatchTemplate(tmpl, e.dos) && !IsTempName(e.host)) s->entries.push_back(&e);
    }
  }
  s->dirFd = open(s->dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  record.state = s;
  return Step(record);
}

Result FindNext(SearchRecord& record) { return Step(record); }

}  // namespace dos

namespace dos::testing {

long EntryLooks() { return entryLooks; }

}  // namespace dos::testing
