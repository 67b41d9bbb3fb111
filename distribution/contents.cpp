#include "distribution/contents.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <vector>

#include "distribution/entrycheck.h"
#include "distribution/printable.h"
#include "distribution/reader.h"

namespace dist {
namespace {

void ListEntry(FILE* out, struct archive_entry* e, const char* path) {
  char when[32] = "(no valid date)";
  time_t t = archive_entry_mtime(e);
  struct tm local;
  if (localtime_r(&t, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  const bool dir = archive_entry_filetype(e) == AE_IFDIR;
  std::string name = PrintableName(path);
  if (dir && (name.empty() || name.back() != '/')) name += '/';
  std::fprintf(out, "%12lld  %s  %s\n", static_cast<long long>(archive_entry_size(e)), when, name.c_str());
}

// Reads the data of the regular file e. Its bytes must follow one another
// from the start and add up to the size that its header tells: a header can
// claim more than the data holds (a sparse file's size without its map),
// and such a file would be all holes past a few bytes. *why set when they
// do not; false, with *err, when the archive cannot be read.
bool ReadFileData(struct archive* a, struct archive_entry* e, std::string* why, std::string* err) {
  const int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
  int64_t end = 0;
  for (;;) {
    const void* buf = nullptr;
    size_t len = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &buf, &len, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      *err = ArchiveError(a);
      return false;
    }
    if (offset != end) {
      *why = "its data has a hole, as a sparse file's";
      return true;
    }
    end += static_cast<int64_t>(len);
  }
  if (end != size) {
    *why = "its data holds " + std::to_string(end) + " bytes, not the " + std::to_string(size) + " its size tells";
  }
  return true;
}

}  // namespace

bool ReadContents(int fd, const Trailer& t, const std::string& program, FILE* listing, int root, NameSet& names,
                  Contents& c, std::string* err) {
  c = Contents();
  ArchiveReader reader;
  if (!reader.Open(fd, t, err)) return false;
  struct archive* a = reader.get();
  std::vector<std::string> parts;
  for (;;) {
    struct archive_entry* e = nullptr;
    const Next next = NextEntry(a, &e, err);
    if (next != Next::kEntry) return next == Next::kEnd && reader.Finish(err);
    ++c.entries;
    const char* path = archive_entry_pathname(e);
    std::string why = RefusalOf(e, parts);
    const bool dir = archive_entry_filetype(e) == AE_IFDIR;
    if (why.empty() && !parts.empty()) {
      if (names.Add(parts, dir, root, &why) == NameSet::Added::kTooMany) {
        *err = "the archive is refused: " + why;
        return false;
      }
    }
    if (why.empty() && !dir && !ReadFileData(a, e, &why, err)) return false;
    if (!why.empty()) {
      ++c.refused;
      Say(stderr, program, RefusedLine(e, why));
    } else if (!dir) {
      c.bytes += static_cast<uint64_t>(archive_entry_size(e));
    }
    if (listing) ListEntry(listing, e, path ? path : "(unreadable name)");
  }
}

}  // namespace dist
