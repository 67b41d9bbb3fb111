#include "installer/children.h"

#include "dosapi/dos.h"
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

// Runs "/c COMMAND > NUL" through COMSPEC (the layer names the doscmd
// beside the program when it is unset) and waits. True when it started
// and ended with exit code 0; a COMSPEC that names nothing runs nothing.
bool RunThroughComspec(const std::string& command) {
  const std::string comspec = dos::GetEnv("COMSPEC").value_or("");
  int exitCode = 0;
  return dos::Exec(comspec, "/c " + command + " > NUL", exitCode).ok() && exitCode == 0;
}

}  // namespace

void UnpackArchive(const std::string& archive, const std::string& title) {
  tui::ShowCursor(false);
  bool skip = false;
  StopOnFailure(EnterDirectory(StartDir), stops::kUnpackEnterStartDir);
  // A rename that fails changes nothing; the test below decides.
  dos::Rename(archive + ".DAT", archive + ".EXE");
  StopOnFailure(dos::ChangeDir(TempDir), stops::kUnpackEnterTempDir);
  OpenProgressWindow("UNPACK", "Unpacking " + ToUpper(title) + "...");
  if (!Exists(StartDir + "\\" + archive + ".EXE")) {
    if (!tui::AskYesNo(archive + ".DAT does not exist. Continue anyway? ")) {
      RestoreScreen();
      EndRun();
    }
    skip = true;
    InstallationIncomplete = true;
  }
  const bool unpacked = skip || RunThroughComspec(StartDir + "\\" + archive + ".EXE");
  tui::RestoreRegion(ProgressRegion);
  StopOnFailure(EnterDirectory(StartDir), stops::kUnpackBackToStartDir);
  dos::Rename(archive + ".EXE", archive + ".DAT");
  // Asked once the archive has its own name back, so that the distribution
  // is as it was when the user stops here.
  if (!unpacked) GoOnIncomplete(archive + ".DAT could not be unpacked. Continue anyway? ");
}

void MoveFiles(const std::string& source, const std::string& destination, const std::string& title) {
  tui::ShowCursor(false);
  OpenProgressWindow("MOVE", "Moving " + ToUpper(title) + "...");
  RunMover(source, destination);
  tui::RestoreRegion(ProgressRegion);
}

void RunMover(const std::string& source, const std::string& destination) {
  const std::string saved = CurrentDirectory(0);
  // The mover ends with 0 whatever happened; what it left in TempDir tells.
  RunThroughComspec(StartDir + "\\TRAVOX " + source + " " + destination);
  StopOnFailure(EnterDirectory(saved), stops::kMoverBackToSavedDir);
}

}  // namespace installer
