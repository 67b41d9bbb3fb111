#include "installer/children.h"

#include "dosapi/dos.h"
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
// beside the program when it is unset) and waits; nothing of the outcome
// is read, and a COMSPEC that names nothing runs nothing.
void RunThroughComspec(const std::string& command) {
  const std::string comspec = dos::GetEnv("COMSPEC").value_or("");
  int exitCode = 0;
  dos::Exec(comspec, "/c " + command + " > NUL", exitCode);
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
  }
  if (!skip) RunThroughComspec(StartDir + "\\" + archive + ".EXE");
  tui::RestoreRegion(ProgressRegion);
  StopOnFailure(EnterDirectory(StartDir), stops::kUnpackBackToStartDir);
  dos::Rename(archive + ".EXE", archive + ".DAT");
}

void MoveFiles(const std::string& source, const std::string& destination, const std::string& title) {
  tui::ShowCursor(false);
  OpenProgressWindow("MOVE", "Moving " + ToUpper(title) + "...");
  RunMover(source, destination);
  tui::RestoreRegion(ProgressRegion);
}

void RunMover(const std::string& source, const std::string& destination) {
  const std::string saved = CurrentDirectory(0);
  RunThroughComspec(StartDir + "\\TRAVOX " + source + " " + destination);
  StopOnFailure(EnterDirectory(saved), stops::kMoverBackToSavedDir);
}

}  // namespace installer
