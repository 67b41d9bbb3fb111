// The mover's file-service routines on top of the DOS services.
#include "dosapi/fileserv.h"

#include <sys/stat.h>

#include <cstring>

#include "dosapi/dos.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/resolve.h"
#include "dosapi/drives/samefs.h"
#include "dosapi/drives/staging.h"

namespace files {
namespace {

// One block per read: 128 KiB, where DOS used 4096 bytes; a host copies in
// larger blocks several times faster, and no caller sees the block size.
constexpr uint32_t kBlock = 128 * 1024;
alignas(4096) char copyBuffer[kBlock];
// A block copied inside the host: large, as no data pass through the
// program, and small enough that a signal is answered within a moment.
constexpr uint32_t kHostBlock = 16 * 1024 * 1024;
uint16_t savedTime = 0;
uint16_t savedDate = 0;
dos::SearchRecord privateRecord;
int savedDrive = 0;

int16_t Code(const dos::Result& r) { return r.ok() ? int16_t{0} : static_cast<int16_t>(r.code); }

// The two files of a copy, closed on every way out: the run may end inside
// the copy (a critical error), and a copy not put in place is discarded by
// its close.
struct CopyHandles {
  dos::Handle src = 0;
  dos::Handle dst = 0;
  CopyHandles() = default;
  CopyHandles(const CopyHandles&) = delete;
  CopyHandles& operator=(const CopyHandles&) = delete;
  ~CopyHandles() {
    if (dst) dos::Close(dst);
    if (src) dos::Close(src);
  }
};

// Whether the destination may be made at all, before anything is: the
// checks of DOS's create, which a process run as root would pass over.
bool Creatable(const dos::detail::DosPath& to) {
  if (to.trailingSlash || to.name.empty() || to.form != dos::detail::NameForm::kOk) return false;
  if (!to.found) return true;
  const uint8_t attr = dos::detail::AttributesOf(to.host, to.st);
  return S_ISREG(to.st.st_mode) && !(attr & (dos::kAttrReadOnly | dos::kAttrHidden));
}

// A clash is one only where a file of the name is there to ask about; a
// name taken by what no lookup finds (a dangling link) is a refusal, or
// the question would come again and again.
int16_t ClashOrRefusal(const std::string& destination) {
  dos::detail::DosPath now;
  return dos::detail::Resolve(destination, now).ok() && now.found ? kCopyClash : kCopyRefused;
}

// Copies the data of the open source into the staged destination: inside
// the host while it will, else block by block through the buffer from
// where it stopped. False on a failed read or a short write (a full disk).
bool CopyData(dos::Handle src, dos::Handle dst) {
  bool inHost = true;
  while (inHost) {
    uint32_t moved = 0;
    bool full = false;
    const dos::Result r = dos::detail::CopyInHost(src, dst, kHostBlock, moved, full);
    if (r.error() && r.code == dos::kInvalidFunction) {
      inHost = false;
    } else if (!r.ok() || full) {
      return false;
    } else if (moved < kHostBlock) {
      return true;
    }
  }
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!dos::Read(src, copyBuffer, kBlock, got).ok()) return false;
    if (got == 0) return true;
    if (!dos::Write(dst, copyBuffer, got, put).ok() || put != got) return false;
    if (got < kBlock) return true;
  }
}

}  // namespace

int16_t CopyFile(const std::string& source, const std::string& destination, bool over) {
  using dos::detail::Commit;
  using dos::detail::Room;
  dos::detail::DosPath from, to;
  CopyHandles h;
  dos::Result r = dos::Open(source, dos::kOpenRead, h.src);
  if (!r.ok()) {
    h.src = 0;
    return r.critical() ? kCopyRefused : Code(r);
  }
  if (!dos::GetFileDateTime(h.src, savedTime, savedDate).ok()) return kCopyRefused;
  struct stat srcSt = {};
  if (fstat(dos::detail::HostFd(h.src), &srcSt) != 0) return kCopyRefused;
  const bool haveFrom = dos::detail::Resolve(source, from).ok();
  if (!dos::detail::Resolve(destination, to).ok() || !Creatable(to)) return kCopyRefused;
  // A file the caller has not settled to write over is a clash, asked
  // about before anything is copied; so is the source itself, come to a
  // name seen free through a link: the question then finds it is the
  // source and leaves it.
  if (to.found && !over) return kCopyClash;
  // The destination must never be the source under another name: writing
  // over it would lose the file being read.
  if (to.found && to.st.st_dev == srcSt.st_dev && to.st.st_ino == srcSt.st_ino) return kCopyRefused;
  if (dos::detail::WriteProtected(to.drive)) {
    dos::detail::Critical(dos::kWriteProtect);
    return kCopyRefused;
  }
  // A file that keeps its DOS name keeps its host spelling where it can.
  const std::string keep = haveFrom && to.name == from.name ? from.host : "";
  const std::string host = to.found ? to.host : dos::detail::KeptSpelling(to.dirHost, to.name, keep);
  // Written over, the old file stays until the new one is whole; only a
  // drive that can hold the new one in its place alone gets the old one
  // deleted first.
  const Room room = dos::detail::RoomFor(to, static_cast<uint64_t>(srcSt.st_size));
  if (room == Room::kNone) return kCopyIncomplete;
  const bool removeOld = to.found && room == Room::kInItsPlace;
  const Commit how = to.found && !removeOld ? Commit::kOver : Commit::kNew;
  dos::detail::Unstaged why = dos::detail::Unstaged::kOther;
  r = dos::detail::StageFile(to, host, how, removeOld, h.dst, why);
  if (!r.ok()) {
    h.dst = 0;
    if (why == dos::detail::Unstaged::kClash) return ClashOrRefusal(destination);
    return why == dos::detail::Unstaged::kFull || removeOld ? kCopyIncomplete : kCopyRefused;
  }
  if (!CopyData(h.src, h.dst)) return kCopyIncomplete;
  dos::Close(h.src);
  h.src = 0;
  // The date and time carried unchanged give the copy the source's exact
  // host time, as a host's own move across file systems does.
  if (!dos::detail::SetFileDateTimeOf(h.dst, savedTime, savedDate, srcSt.st_mtim).ok()) return kCopyIncomplete;
  const dos::detail::Placed placed = dos::detail::CommitStaged(h.dst, how, srcSt, true);
  h.dst = 0;
  switch (placed) {
    case dos::detail::Placed::kPlaced:
      return 0;
    case dos::detail::Placed::kClash:
      return ClashOrRefusal(destination);
    case dos::detail::Placed::kRefused:
      return kCopyRefused;
    default:
      return kCopyIncomplete;
  }
}

int16_t CopyOrRename(const std::string& source, const std::string& destination, bool over, bool& renamed) {
  renamed = false;
  dos::detail::DosPath from, to;
  // Whether the source is a regular file is all the lookup needs to tell:
  // the decision looks at the entry itself.
  const dos::Result found = dos::detail::Resolve(source, from, dos::detail::Look::kKind);
  // The copy would open it first, and give up there.
  if (found.critical()) return kCopyRefused;
  if (found.ok() && from.found) {
    const dos::Result there = dos::detail::Resolve(destination, to);
    if (there.critical()) return kCopyRefused;
    if (there.ok()) {
      switch (dos::detail::RenameAcross(from, to, over)) {
        case dos::detail::Across::kMoved:
          renamed = true;
          return 0;
        case dos::detail::Across::kTaken:
          return ClashOrRefusal(destination);
        case dos::detail::Across::kCopy:
          break;
      }
    }
  }
  return CopyFile(source, destination, over);
}

int16_t FileExists(const std::string& path) {
  dos::Handle h = 0;
  if (!dos::Open(path, dos::kOpenRead, h).ok()) return 0;
  dos::Close(h);
  return -1;
}

int16_t DirExists(const std::string& path) {
  savedDrive = dos::CurrentDrive();
  std::string rest = path;
  if (path.size() >= 3 && path[1] == ':') {
    SelectDrive(path);
    rest = path.substr(2);
  }
  std::string dir;
  dos::GetCurrentDir(0, dir);
  int16_t result = dos::ChangeDir(rest).ok() ? -1 : 0;
  dos::ChangeDir("\\" + dir);
  dos::SelectDrive(savedDrive);
  return result;
}

int16_t FindFirstFile(const std::string& mask, int16_t attributeMask) {
  if (mask.empty()) return -1;
  return Code(dos::FindFirst(mask, static_cast<uint16_t>(attributeMask), privateRecord));
}

int16_t FindNextFile() { return Code(dos::FindNext(privateRecord)); }

int16_t FoundAttr() { return dos::FoundDetails(privateRecord).attribute; }

int16_t FoundName(std::string& buffer) {
  if (buffer.size() < 12) return -1;
  size_t n = std::strlen(privateRecord.name);
  buffer.replace(0, n, privateRecord.name, n);
  return static_cast<int16_t>(n);
}

void FoundSize(int16_t& low, int16_t& high) {
  const uint32_t size = dos::FoundDetails(privateRecord).size;
  low = static_cast<int16_t>(size & 0xFFFF);
  high = static_cast<int16_t>(size >> 16);
}

void FoundTime(int16_t& hour, int16_t& minute, int16_t& second) {
  const uint16_t time = dos::FoundDetails(privateRecord).time;
  hour = static_cast<int16_t>(time >> 11);
  minute = static_cast<int16_t>((time >> 5) & 0x3F);
  second = static_cast<int16_t>((time & 0x1F) * 2);
}

void FoundDate(int16_t& month, int16_t& day, int16_t& year) {
  const uint16_t date = dos::FoundDetails(privateRecord).date;
  month = static_cast<int16_t>((date >> 5) & 0x0F);
  day = static_cast<int16_t>(date & 0x1F);
  year = static_cast<int16_t>(1980 + (date >> 9));
}

void CurrentDrive(std::string& text) {
  if (text.empty()) return;
  text[0] = static_cast<char>('A' + dos::CurrentDrive());
}

int16_t CurrentDir(std::string& buffer) {
  std::string dir;
  dos::GetCurrentDir(0, dir);
  if (buffer.size() < dir.size() + 1) buffer.resize(dir.size() + 1, '\0');
  buffer.replace(0, dir.size() + 1, dir.c_str(), dir.size() + 1);
  return static_cast<int16_t>(std::min<size_t>(dir.size(), 32767));
}

void SelectDrive(const std::string& text) {
  if (text.empty()) return;
  int drive = (static_cast<unsigned char>(text[0]) & 0x1F) - 1;
  if (drive >= 0) dos::SelectDrive(drive);
}

}  // namespace files
