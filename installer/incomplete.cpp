#include "installer/incomplete.h"

#include "dosapi/dos.h"
#include "installer/fitpath.h"
#include "installer/runend.h"
#include "installer/screen.h"
#include "installer/state.h"
#include "tui/message.h"

namespace installer {

namespace {

// The files the mover takes: normal, read-only and archived ones.
constexpr uint16_t kMoverFiles = 0;

std::string InDirectory(const std::string& directory, const std::string& name) {
  return !directory.empty() && directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

// A file of the name, other than the left file itself. A drive that
// cannot be read has none, and a directory of the name is what kept the
// mover from moving the file.
bool HasNamesake(const std::string& destination, const std::string& name) {
  const std::string there = InDirectory(destination, name);
  uint16_t attributes = 0;
  return dos::GetAttributes(there, attributes).ok() && (attributes & dos::kAttrDirectory) == 0 &&
         !dos::SameHostEntry(InDirectory(TempDir, name), there);
}

}  // namespace

void GoOnIncomplete(const std::string& question) {
  InstallationIncomplete = true;
  if (!tui::AskYesNo(question)) {
    RestoreScreen();
    EndRun();
  }
}

bool EveryFileMoved(const std::string& destination) {
  dos::SearchRecord record;
  dos::Result r = dos::FindFirst(InDirectory(TempDir, "*.*"), kMoverFiles, record);
  for (; r.ok(); r = dos::FindNext(record)) {
    if (!HasNamesake(destination, record.name)) return false;
  }
  // The scan went through (none left, or all had their namesake); any other
  // end means TempDir itself could not be read.
  return r.error() && r.code == dos::kNoMoreFiles;
}

std::string NotMovedQuestion(const std::string& destination) {
  return WithFittedPath("Some files could not be moved to ", destination, ". Continue anyway? ", kQuestionWidth);
}

void CheckMoveStep(const std::string& destination) {
  if (!EveryFileMoved(destination)) GoOnIncomplete(NotMovedQuestion(destination));
}

}  // namespace installer
