#include "installer/sequence.h"

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "installer/askdir.h"
#include "installer/children.h"
#include "installer/copy.h"
#include "installer/fitpath.h"
#include "installer/incomplete.h"
#include "installer/paths.h"
#include "installer/runend.h"
#include "installer/screen.h"
#include "installer/state.h"
#include "tui/adapter.h"
#include "tui/message.h"
#include "tui/region.h"

namespace installer {

namespace {

constexpr uint16_t kNoticeMs = 3000;
constexpr unsigned kAfterArchiveMs = 500;
constexpr unsigned kAfterCopyMs = 200;

// StartDir as DOS reports it, without the "\" that only a root has.
void TakeStartDir() {
  StartDir = CurrentDirectory(0);
  if (StartDir.back() == '\\') StartDir.pop_back();
}

// The temporary directory is ours only under its own host name: an entry
// that a user's host name (".corv", say) reaches only through its alias is
// never emptied, moved from or removed.
bool TempDirIsOurs() { return dos::ReachedByOwnName(TempDir); }

bool TempDirIsAFile() {
  uint16_t attributes = 0;
  return dos::GetAttributes(TempDir, attributes).ok() && (attributes & dos::kAttrDirectory) == 0;
}

enum class TempDirTaken : uint8_t { kOurs, kFailed, kInUse };

// How often TempDir is looked for (or made) again when it went away while
// it was being locked: the installation that held it removed it as it
// ended.
constexpr int kTempDirAttempts = 3;

// Found (under its own name) or made, and locked: every file in it from
// now on is this run's. Another installer holding it keeps it.
TempDirTaken TakeTempDir() {
  for (int attempt = 0; attempt < kTempDirAttempts; ++attempt) {
    // A MakeDir that fails because another installer has just made it
    // leaves the directory there; the lock decides.
    if (!Exists(TempDir) && !dos::MakeDir(TempDir).ok() && !Exists(TempDir)) return TempDirTaken::kFailed;
    if (!TempDirIsOurs()) return TempDirTaken::kFailed;
    const dos::Result locked = dos::LockDirectory(TempDir, TempDirLock);
    if (locked.ok()) return TempDirTaken::kOurs;
    if (locked.error() && locked.code == dos::kLockViolation) return TempDirTaken::kInUse;
    // A file of that name holds nothing to guard: it counts as found, and
    // making it current stops the run.
    if (TempDirIsAFile()) return TempDirTaken::kOurs;
  }
  return TempDirTaken::kFailed;
}

// Makes one target directory; when that fails for whatever reason, the
// user decides whether to go on.
void MakeTargetDir(const std::string& directory, const std::string& shown) {
  if (dos::MakeDir(directory).ok()) return;
  if (!tui::AskYesNo(AlreadyExistsQuestion(shown))) {
    RestoreScreen();
    EndRun();
  }
}

struct ArchiveStep {
  const char* archive;
  const char* title;
  const char* subdirectory;  // of InstallDir, where the mover puts its files
};

constexpr ArchiveStep kArchives[] = {
    {"MAIN", "Main System Files", ""},
    {"DATA", "Data Files", ""},
    {"DISPLAY", "Display Files", "DISPLAY"},
    {"HELP", "Help Files", "HELP"},
};

struct CopyStep {
  const char* file;
  const char* title;
};

constexpr CopyStep kCopies[] = {
    {"READ.ME", "Readme File"},
    {"FILE_ID.DIZ", "File Identification"},
};

void ShowClosingLines() {
  RestoreScreen();
  // On a host the user's screen, given back, stands for the cleared one:
  // the lines stay on it after the program has ended.
  con::LeaveFullScreen();
  tui::SetColors(7, 0);
  con::PrintLine("Be sure to read the READ.ME file in your Corvaline directory!");
  con::PrintLine();
  con::PrintLine("Change to " + InstallDir + " to run SETUP.EXE to configure the options");
  con::PrintLine("for Corvaline v" + InstallerVersion + "!");
  con::PrintLine();
}

}  // namespace

std::string AlreadyExistsQuestion(const std::string& directory) {
  return WithFittedPath("", directory, " already exists. Continue? ", kQuestionWidth);
}

void MainSequence() {
  tui::DetectAdapter();
  tui::DetectMouse();
  TakeStartDir();
  tui::SaveRegion(SavedScreen, 1, 1, con::kColumns, con::kRows);
  SavedCursor = {tui::CursorColumn(), tui::CursorRow()};
  DrawStartScreen();

  ShowStatus("Making Temporary Directory...");
  const TempDirTaken taken = TakeTempDir();
  if (taken == TempDirTaken::kFailed) {
    tui::ShowTimedMessage("Error Making Temporary Directory.", kNoticeMs);
    RestoreScreen();
    EndRun();
  }
  if (taken == TempDirTaken::kInUse) {
    tui::ShowTimedMessage("Temporary Directory In Use By Another Installation.", kNoticeMs);
    RestoreScreen();
    EndRunWith(kIncompleteExitCode);
  }
  EmptyDirectory(TempDir);

  ShowStatus("Enter the directory where you want Corvaline installed into");
  AskInstallDir();
  ShowStatus("Installing Corvaline v" + InstallerVersion + " ...");

  const std::string target = InstallDir.substr(0, InstallDir.size() - 1);
  MakeTargetDir(target, InstallDir);
  MakeTargetDir(InstallDir + "HELP", InstallDir + "HELP\\");
  MakeTargetDir(InstallDir + "DISPLAY", InstallDir + "DISPLAY\\");

  StopOnFailure(dos::ChangeDir(TempDir), stops::kEnterTempDir);
  for (const ArchiveStep& step : kArchives) {
    const std::string subdirectory = step.subdirectory;
    const std::string destination = subdirectory.empty() ? target : InstallDir + subdirectory;
    UnpackArchive(step.archive, step.title);
    MoveFiles(TempDir + "\\*.*", destination, step.title);
    CheckMoveStep(destination);
    // What the mover left (a file the user chose not to write over the
    // installed one) is gone before the next archive: the next step's mover
    // would carry it into that step's directory, where it does not belong.
    EmptyDirectory(TempDir);
    con::Delay(kAfterArchiveMs);
  }
  for (const CopyStep& step : kCopies) {
    if (CopyFileStep(StartDir + "\\" + step.file, InstallDir + step.file, step.title) != kCopied) {
      InstallationIncomplete = true;
    }
    con::Delay(kAfterCopyMs);
  }

  if (Exists(TempDir) && TempDirIsOurs()) {
    EmptyDirectory(TempDir);
    if (!dos::RemoveDir(TempDir).ok()) {
      tui::ShowTimedMessage("Error Removing Temprorary Directory.", kNoticeMs);
    }
  }

  if (InstallationIncomplete) {
    ShowStatus("Corvaline Installation is incomplete!");
    tui::ShowTimedMessage("Installation Incomplete.", kNoticeMs);
  } else {
    ShowStatus("Successfully completed Corvaline Installation!");
    tui::ShowTimedMessage("Installation Complete.", kNoticeMs);
  }
  ShowClosingLines();
}

}  // namespace installer
