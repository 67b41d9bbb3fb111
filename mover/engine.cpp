#include "mover/engine.h"

#include <string>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/fileserv.h"
#include "mover/errors.h"
#include "mover/host.h"
#include "mover/overwrite.h"
#include "mover/resolve.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {
namespace {

constexpr int16_t kLeave = 0;
constexpr int16_t kOverwrite = 1;
constexpr int16_t kMove = 2;

// The file services take their paths with one NUL appended.
std::string Asciz(const std::string& path) { return path + '\0'; }

bool Exists(const std::string& path) { return files::FileExists(Asciz(path)) != 0; }

// A directory text as the identity test takes it: a drive root keeps its
// "\", any other directory loses its trailing one.
std::string DirectoryEntry(const std::string& dir) {
  if (dir.size() == 2 && dir[1] == ':') return dir + '\\';
  if (dir.size() > 3 && dir.back() == '\\') return dir.substr(0, dir.size() - 1);
  return dir;
}

std::string DisplayDestination(const std::string& destination) {
  if (!destination.empty() && destination.back() == '.') return "Current Directory";
  if (destination.size() == 2 && destination[1] == ':') return destination + '\\';
  return destination;
}

// The run-time error number for a source that CopyFile could not open.
int16_t OpenErrorNumber(int16_t dosError) {
  switch (dosError) {
    case dos::kFileNotFound:
      return 53;
    case dos::kPathNotFound:
      return 76;
    default:
      return 75;
  }
}

// One file's state while its clash is settled and it is moved.
struct FileInHand {
  std::string name;        // the name it will have in the destination
  std::string sourcePath;  // where it lies now
  bool exists = false;     // the destination holds a file of `name`
  int16_t fileAction = kMove;
};

struct Run {
  std::string sourceDir;
  std::string destinationDir;
  std::string shownDestination;
};

// A destination file that is the source itself (reached through a link or
// a second drive letter) must never be deleted or written over: writing
// or deleting it would destroy the only copy.
bool DestinationIsSource(const FileInHand& file, const std::string& destinationPath) {
  return file.exists && dos::SameHostEntry(file.sourcePath, destinationPath);
}

void SkipAsSource(FileInHand& file) {
  file.fileAction = kLeave;
  deleteSource = 0;
  overwritePending = 0;
}

// Before any question: a clash with the file itself is no clash to ask
// about. The file is left where it is, as after the answer N.
bool SkippedAsItself(const Run& run, FileInHand& file) {
  if (!DestinationIsSource(file, run.destinationDir + file.name)) return false;
  SkipAsSource(file);
  if (listNames == 1) {
    con::PrintLine();
    con::Print("Skipping " + file.sourcePath + "... ");
  }
  return true;
}

// Asks about the clash until it is settled. A name typed over the present
// one does not settle it: the destination still holds a file of that
// name, and only Y, Enter, A or option O may write over a file.
void SettleClash(const Run& run, FileInHand& file, bool renameInSource) {
  for (;;) {
    const std::string remembered = file.name;
    if (file.exists) overwritePending = 1;
    bool asked = false;
    if (file.fileAction != kOverwrite && file.exists) {
      AskOverwrite(run.destinationDir, file.name, file.sourcePath, file.fileAction);
      asked = true;
    }
    if (file.name == remembered) {
      const bool unsettled = asked && file.fileAction == kMove && alwaysOverwrite == 0 && deleteSource == 0;
      if (unsettled) continue;
      return;
    }
    if (Exists(run.destinationDir + file.name)) continue;
    if (renameInSource) {
      const std::string renamed = run.sourceDir + file.name;
      RenameFile(file.sourcePath, renamed);
      file.sourcePath = renamed;
    }
    file.exists = false;
    overwritePending = 0;
    return;
  }
}

void NoteOverwriting() {
  if (overwritePending == 1 && listNames == 1) con::Print("[Overwriting] ");
  overwritePending = 0;
}

// The copy was refused before it made anything. The run ends with the
// error that deleting the destination would give (53 where no plain,
// read-only or archived file is there, 75 where access is denied), the
// error a failed copy's clean-up ran into; nothing is deleted: whatever
// lies there is not this copy's.
[[noreturn]] void EndAsRefused(const std::string& destinationPath) {
  uint16_t attributes = 0;
  const dos::Result found = dos::GetAttributes(destinationPath, attributes);
  if (found.critical()) HandleRunError(CriticalErrorNumber(found.code));
  if (!found.ok() || (attributes & (dos::kAttrHidden | dos::kAttrSystem))) HandleRunError(53);
  HandleRunError(75);
}

// One try at moving the file across drives; false when a file took the
// destination name while it looked free, before anything was written.
bool TryAcrossDrives(const Run& run, FileInHand& file) {
  if (SkippedAsItself(run, file)) return true;
  file.fileAction = alwaysOverwrite == 1 ? kOverwrite : kMove;
  SettleClash(run, file, true);
  const std::string destinationPath = run.destinationDir + file.name;
  if (DestinationIsSource(file, destinationPath)) SkipAsSource(file);
  if (file.fileAction == kOverwrite || file.fileAction == kMove) {
    NoteOverwriting();
    // Only a file the clash was settled on is written over; another
    // program's file made or put there meanwhile is a clash. Where a rename
    // leaves what the copy and the delete would, the file is renamed.
    bool renamed = false;
    const int16_t copied =
        files::CopyOrRename(Asciz(file.sourcePath), Asciz(destinationPath), file.fileAction == kOverwrite, renamed);
    if (copied == files::kCopyClash) return false;
    // The source would not open: nothing was made, and a file that lay at
    // the destination is not ours to delete.
    if (copied > 0) HandleRunError(OpenErrorNumber(copied));
    if (copied == files::kCopyRefused) EndAsRefused(destinationPath);
    // The copy is gone, a file it was to replace is still there.
    if (copied != 0) {
      con::PrintLine("Insufficient Disk Space To Complete Move.");
      con::PrintLine("Aborted!");
      EndRun();
    }
    if (!renamed) DeleteFile(file.sourcePath);
  }
  if (file.fileAction == kLeave && deleteSource == 1) DeleteFile(file.sourcePath);
  return true;
}

// One try at moving the file on one drive, false as TryAcrossDrives.
bool TryOnOneDrive(const Run& run, FileInHand& file) {
  if (SkippedAsItself(run, file)) return true;
  file.fileAction = (alwaysOverwrite == 1 && file.exists) ? kOverwrite : kMove;
  SettleClash(run, file, false);
  if (alwaysOverwrite == 1 && file.exists) file.fileAction = kOverwrite;
  const std::string destinationPath = run.destinationDir + file.name;
  if (DestinationIsSource(file, destinationPath)) SkipAsSource(file);
  if (file.fileAction == kOverwrite) {
    NoteOverwriting();
    if (!MoveOverFile(file.sourcePath, destinationPath)) return false;
  }
  if (file.fileAction == kMove && !MoveToFreeName(file.sourcePath, destinationPath)) return false;
  if (file.fileAction == kLeave && deleteSource == 1) DeleteFile(file.sourcePath);
  return true;
}

// A file that took the destination name while it looked free is a clash
// like any other, found at the move instead of before it: the question
// (or option O) settles it, the file in hand untouched until then.
void MoveAcrossDrives(const Run& run, FileInHand& file) {
  while (!TryAcrossDrives(run, file)) file.exists = true;
}

void MoveOnOneDrive(const Run& run, FileInHand& file) {
  while (!TryOnOneDrive(run, file)) file.exists = true;
}

std::string TakeFoundName() {
  std::string buffer(12, ' ');
  const int16_t length = files::FoundName(buffer);
  return buffer.substr(0, length < 0 ? 0 : static_cast<size_t>(length));
}

}  // namespace

void MoveMatchingFiles(const std::string& source, const std::string& destination) {
  if (files::FindFirstFile(Asciz(source), 0) != 0) ReportNoMatch(source);
  std::string name = TakeFoundName();

  Run run;
  run.sourceDir = source.substr(0, source.rfind('\\') + 1);
  run.destinationDir = destination + '\\';
  // Two letters, or a link, can reach one host directory under two names.
  if (run.sourceDir == run.destinationDir ||
      dos::SameHostEntry(DirectoryEntry(run.sourceDir), DirectoryEntry(destination))) {
    ReportSameDirectory(run.destinationDir);
  }
  run.shownDestination = DisplayDestination(destination);
  if (source.find_first_of("*?") == std::string::npos) listNames = 0;

  con::PrintLine();
  const std::string hostLine = HostLine();
  if (!hostLine.empty()) con::PrintLine(hostLine);
  con::PrintLine("\xFE Moving [" + source + "] to [" + run.shownDestination + "].");

  bool first = true;
  for (;;) {
    FileInHand file;
    file.name = name;
    file.sourcePath = run.sourceDir + name;
    if (listNames == 1) {
      if (first) con::PrintLine();
      const size_t pad = name.size() < 12 ? 12 - name.size() : 0;
      con::Print("Moving " + file.sourcePath + " " + std::string(pad, ' ') + " to " + run.shownDestination + "... ");
    }
    first = false;
    overwritePending = 0;
    file.exists = Exists(run.destinationDir + file.name);
    if (sameDrive == 0) {
      MoveAcrossDrives(run, file);
    } else {
      MoveOnOneDrive(run, file);
    }
    if (listNames == 1) con::PrintLine("\xFB");
    deleteSource = 0;
    if (files::FindNextFile() != 0) break;
    name = TakeFoundName();
  }
  con::PrintLine("Finished!");
}

}  // namespace mover
