// The mover's file-service routines on top of the DOS services.
#include "dosapi/fileserv.h"

#include <sys/stat.h>

#include <cstring>

#include "dosapi/dos.h"
#include "dosapi/drives/handles.h"
#include "dosapi/drives/partial.h"
#include "dosapi/drives/resolve.h"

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

// The copy failed after the destination was made: both are closed, the
// partial destination stays for the caller to delete.
int16_t CopyFailed(dos::Handle src, dos::Handle dst) {
  dos::Close(dst);
  dos::Close(src);
  dos::detail::ClearPartialFile();
  return -1;
}

}  // namespace

namespace {

int16_t Copy(const std::string& source, const std::string& destination, bool newName) {
  dos::detail::DosPath from, to;
  dos::Handle src = 0, dst = 0;
  dos::Result r = dos::Open(source, dos::kOpenRead, src);
  if (!r.ok()) return r.critical() ? int16_t{-1} : Code(r);
  r = dos::GetFileDateTime(src, savedTime, savedDate);
  if (!r.ok()) {
    dos::Close(src);
    return -1;
  }
  // The destination must never be the source under another name: creating
  // it would empty the file being read.
  struct stat srcSt = {};
  bool haveFrom = dos::detail::Resolve(source, from).ok();
  if (fstat(dos::detail::HostFd(src), &srcSt) == 0 && dos::detail::Resolve(destination, to).ok() && to.found &&
      (newName || (to.st.st_dev == srcSt.st_dev && to.st.st_ino == srcSt.st_ino))) {
    dos::Close(src);
    // A name seen free that a file has now, maybe the source itself.
    return newName ? kNameTaken : int16_t{-1};
  }
  std::string keep = haveFrom && to.form == dos::detail::NameForm::kOk && to.name == from.name ? from.host : "";
  r = dos::detail::CreateKeeping(destination, 0, keep, dst, newName);
  if (!r.ok()) {
    dos::Close(src);
    // A file that has the name, or came to it meanwhile, stays as it was.
    return r.error() && r.code == dos::kFileExists ? kNameTaken : int16_t{-1};
  }
  dos::detail::NotePartialFile(dos::detail::HostPathOf(dst));
  // In the host while it copies these two files; where it will not, block
  // by block through the buffer from where it stopped.
  bool inHost = true;
  while (inHost) {
    uint32_t moved = 0;
    bool full = false;
    r = dos::detail::CopyInHost(src, dst, kHostBlock, moved, full);
    if (r.error() && r.code == dos::kInvalidFunction) {
      inHost = false;
    } else if (!r.ok() || full) {
      return CopyFailed(src, dst);
    } else if (moved < kHostBlock) {
      break;
    }
  }
  while (!inHost) {
    uint32_t got = 0, put = 0;
    if (!dos::Read(src, copyBuffer, kBlock, got).ok()) return CopyFailed(src, dst);
    if (got == 0) break;
    if (!dos::Write(dst, copyBuffer, got, put).ok() || put != got) return CopyFailed(src, dst);
    if (got < kBlock) break;
  }
  dos::Close(src);
  // The date and time carried unchanged give the copy the source's exact
  // host time, as a host's own move across file systems does.
  r = dos::detail::SetFileDateTimeOf(dst, savedTime, savedDate, srcSt.st_mtim);
  dos::Result closed = dos::Close(dst);
  dos::detail::ClearPartialFile();
  return r.ok() && closed.ok() ? 0 : -1;
}

}  // namespace

int16_t CopyFile(const std::string& source, const std::string& destination) { return Copy(source, destination, false); }

int16_t CopyFileToNewName(const std::string& source, const std::string& destination) {
  return Copy(source, destination, true);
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
