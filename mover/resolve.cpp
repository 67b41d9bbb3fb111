#include "mover/resolve.h"

#include <string_view>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/fileserv.h"
#include "mover/errors.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {

namespace {

constexpr int16_t kDeviceUnavailable = 68;
constexpr int16_t kPathNotFound = 76;
constexpr int kEnter = 13;

bool HasDrive(std::string_view text) { return text.size() >= 2 && text[1] == ':'; }
bool IsRooted(std::string_view text) { return text.size() >= 3 && text[2] == '\\'; }
bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

bool IsDriveRoot(std::string_view text) { return text.size() == 3 && text[1] == ':' && text[2] == '\\'; }

std::string CurrentDriveSpec() {
  std::string drive = "x:";
  files::CurrentDrive(drive);
  return drive;
}

// The drive of a resolved text: its letter and ":".
std::string DriveOf(std::string_view text) { return std::string(text.substr(0, 2)); }

// A letter that names no drive cannot be selected, so its current
// directory would silently be another drive's: end the run instead.
void RequireDrive(std::string_view text) {
  const char letter = text[0];
  if (letter < 'A' || letter > 'Z' || !dos::DriveMapped(letter - 'A')) {
    HandleRunError(kDeviceUnavailable);
  }
}

// The current directory of a drive, read through the current drive: the
// drive is made current only for the reading.
std::string DirectoryOf(const std::string& drive) {
  const std::string previous = CurrentDriveSpec();
  const bool other = drive[0] != previous[0];
  if (other) files::SelectDrive(drive);
  std::string buffer(64, '\0');
  const int16_t length = files::CurrentDir(buffer);
  if (other) files::SelectDrive(previous);
  if (length >= 0 && static_cast<size_t>(length) < buffer.size()) buffer.resize(length);
  const size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
  return buffer;
}

// Drive, "\" and the directory unless it is empty (no trailing "\").
std::string DirectoryPath(const std::string& drive, const std::string& directory) {
  return directory.empty() ? drive : drive + "\\" + directory;
}

// Drive, "\" and the directory: a root is the drive followed by "\".
std::string DirectoryText(const std::string& drive, const std::string& directory) { return drive + "\\" + directory; }

// A text relative to its drive's current directory becomes a full one.
std::string Anchored(const std::string& text) {
  const std::string drive = DriveOf(text);
  return DirectoryPath(drive, DirectoryOf(drive)) + "\\" + text.substr(2);
}

// DOS folds ".." itself: the directory becomes its drive's current
// directory for a moment and is read back; then the drive gets its
// former directory again. Returns the folded directory without drive.
std::string FoldThroughDos(const std::string& drive, const std::string& directory) {
  const std::string remembered = DirectoryOf(drive);
  if (directory.find_first_of("*?") != std::string::npos) HandleRunError(kPathNotFound);
  const dos::Result changed = dos::ChangeDir(directory);
  if (changed.critical()) HandleRunError(CriticalErrorNumber(changed.code));
  if (!changed.ok()) HandleRunError(kPathNotFound);
  std::string folded = DirectoryOf(drive);
  ChangeDirectory(drive + "\\" + remembered);
  return folded;
}

// Waits for Y, N or Enter; every other key, and an extended key with its
// scan code, is ignored. The end of the input answers No.
bool AnswerIsYes() {
  for (;;) {
    int key = con::ReadKey();
    if (key == 0) {
      key = con::ReadKey();
      if (key != con::kEndOfInput) continue;
    }
    if (key == con::kEndOfInput) return false;
    if (key == kEnter || key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
  }
}

void OfferToCreate(const std::string& directory) {
  con::Print("Path not found [" + directory + "]. Create? ([Y]es, [N]o) [Yes] ");
  if (!AnswerIsYes()) {
    con::PrintLine("No");
    EndRun();
  }
  con::PrintLine("Yes");
  MakeDirectory(directory);
}

}  // namespace

void ResolveSource(std::string& source) {
  errorContext = 1;
  std::string text = HasDrive(source) ? source : CurrentDriveSpec() + source;
  RequireDrive(text);
  if (!IsRooted(text)) text = Anchored(text);
  if (text.find("..") != std::string::npos) {
    const size_t split = text.rfind('\\');
    const std::string drive = DriveOf(text);
    std::string directory = text.substr(0, split);
    if (directory.size() == 2) directory += '\\';  // the mask lies in the root
    const std::string mask = text.substr(split + 1);
    text = DirectoryPath(drive, FoldThroughDos(drive, directory)) + "\\" + mask;
  }
  source = text;
}

void ResolveDestination(std::string& destination) {
  errorContext = 2;
  std::string text = destination;
  if (!IsDriveRoot(text) && text != "\\" && EndsWith(text, '\\')) text.pop_back();
  if (text.size() == 2 && text[1] == ':') {
    RequireDrive(text);
    text = DirectoryText(text, DirectoryOf(text));
  } else {
    if (!HasDrive(text)) text = CurrentDriveSpec() + text;
    RequireDrive(text);
    // A full path is taken as typed; only a relative one is anchored and
    // has its ".." folded.
    if (!IsRooted(text)) {
      text = Anchored(text);
      if (text.find("..") != std::string::npos) {
        const std::string drive = DriveOf(text);
        text = DirectoryText(drive, FoldThroughDos(drive, text));
      }
    }
  }
  if (files::DirExists(text + '\0') == 0) OfferToCreate(text);
  if (EndsWith(text, '\\')) text.pop_back();
  destination = text;
}

void CompareLocations(const std::string& source, const std::string& destination) {
  const std::string current = CurrentDriveSpec();
  const std::string sourceDrive = HasDrive(source) ? DriveOf(source) : current;
  const std::string destinationDrive = HasDrive(destination) ? DriveOf(destination) : current;
  if (sourceDrive == destinationDrive) sameDrive = 1;
  // Only the current-directory form is compared here; the move engine
  // compares a destination that was typed out.
  if (!EndsWith(destination, '.')) return;
  const size_t lastBackslash = source.rfind('\\');
  const std::string sourceDirectory =
      lastBackslash == std::string::npos ? std::string() : source.substr(0, lastBackslash + 1);
  if (destination.substr(0, destination.size() - 1) == sourceDirectory) {
    ReportSameDirectory(destination);
  }
}

void ReportSameDirectory(const std::string& destination) {
  std::string shown = destination;
  if (EndsWith(shown, '.')) {
    shown = "Current Directory";
  } else if (EndsWith(shown, '\\') && !IsDriveRoot(shown)) {
    shown.pop_back();
  }
  con::PrintLine("Invalid Destination [" + shown + "].");
  con::PrintLine("Source And Destination Directories Are The Same.");
  EndRun();
}

void ReportNoMatch(const std::string& mask) {
  const bool several = mask.find('*', 1) != std::string::npos;
  con::PrintLine((several ? "Files not found [" : "File not found [") + mask + "].");
  EndRun();
}

}  // namespace mover
