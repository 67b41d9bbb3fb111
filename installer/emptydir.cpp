// The emptying of a directory, and the moves between directories it shares
// with the installer's steps.
#include "dosapi/dos.h"
#include "installer/paths.h"

namespace installer {

namespace {
constexpr uint16_t kAnyEntry = 0x3F;
}

std::string CurrentDirectory(int drive) {
  const int number = drive == 0 ? dos::CurrentDrive() + 1 : drive;
  std::string dir;
  if (!dos::GetCurrentDir(number, dir).ok()) dir.clear();
  return std::string(1, static_cast<char>('A' + number - 1)) + ":\\" + dir;
}

dos::Result EnterDirectory(const std::string& path) {
  const bool hasDrive = path.size() >= 2 && path[1] == ':';
  const std::string target = hasDrive && path.size() == 2 ? path + "\\" : path;
  const dos::Result r = dos::ChangeDir(target);
  if (r.ok() && hasDrive) dos::SelectDrive(ToUpper(path.substr(0, 1))[0] - 'A');
  return r;
}

void EmptyDirectory(const std::string& path) {
  std::string full = FullPath(path);
  while (!full.empty() && full.back() == '\\') full.pop_back();
  const std::string savedFirst = CurrentDirectory(0);
  const std::string savedOwn = CurrentDirectory(DriveOf(full));
  if (!EnterDirectory(full).ok()) return;
  dos::SearchRecord record;
  for (dos::Result r = dos::FindFirst("*.*", kAnyEntry, record); r.ok(); r = dos::FindNext(record)) {
    if (dos::FoundDetails(record).attribute & (dos::kAttrVolume | dos::kAttrDirectory)) continue;
    const std::string name = FullPath(record.name);
    // Either call may fail (a drive that refuses); the next file is tried.
    dos::SetAttributes(name, 0);
    dos::Delete(name);
  }
  EnterDirectory(savedOwn);
  EnterDirectory(savedFirst);
}

}  // namespace installer
