#include "mover/overwrite.h"

#include <string>
#include <string_view>

#include "dosapi/console.h"
#include "mover/newname.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {
namespace {

constexpr int kEnter = 13;

// The destination as the clash line names it: one trailing "\" dropped
// except from a drive root, and a current directory by its name.
std::string DisplayedDestination(const std::string& destinationDir) {
  std::string shown = destinationDir;
  const bool root = shown.size() == 3 && shown[1] == ':' && shown[2] == '\\';
  if (!root && !shown.empty() && shown.back() == '\\') shown.pop_back();
  if (!shown.empty() && shown.back() == '.') shown = "Current Directory";
  return shown;
}

void PrintHelp() {
  con::PrintLine("[Y]es    - Overwrite          [N]o     - Don't Overwrite");
  con::PrintLine("[R]ename - Move With New      [D]elete - Don't Overwrite");
  con::PrintLine("            File Name                     But Delete Source");
  con::PrintLine("[A]lways - Auto Overwrite     [Q]uit   - Abort Move From");
  con::PrintLine("                                          This Point On");
}

// One key as an answer: a letter in upper case, an extended key (0 and
// its scan code, read here as one key) as 0, so that no scan code can
// pass for a letter.
int ReadAnswerKey() {
  int key = con::ReadKey();
  if (key == 0) {
    const int scan = con::ReadKey();
    return scan == con::kEndOfInput ? con::kEndOfInput : 0;
  }
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  return key;
}

void PrintMovingLine(const std::string& sourcePath, const std::string& shown, std::string_view asName = {}) {
  if (listNames != 1) return;
  con::PrintLine();
  std::string line = "Moving " + sourcePath + " to " + shown;
  if (!asName.empty()) line += " as " + std::string(asName);
  con::Print(line + "... ");
}

void PrintActionLine(std::string_view verb, const std::string& sourcePath) {
  if (listNames != 1) return;
  con::PrintLine();
  con::Print(std::string(verb) + " " + sourcePath + "... ");
}

}  // namespace

void AskOverwrite(const std::string& destinationDir, std::string& fileName, const std::string& sourcePath,
                  int16_t& fileAction) {
  const std::string shown = DisplayedDestination(destinationDir);
  if (listNames == 1) con::PrintLine();
  con::PrintLine();
  con::PrintLine(fileName + " already exists in [" + shown + "]!");
  for (;;) {
    con::Print("Overwrite [Y,N,R,D,A,Q,?=Help]? [Yes]");
    switch (ReadAnswerKey()) {
      case 'Y':
        con::PrintLine(" Yes");
        overwritePending = 1;
        fileAction = 1;
        PrintMovingLine(sourcePath, shown);
        return;
      case kEnter:
        con::PrintLine(" Yes");
        fileAction = 1;
        return;
      case 'N':
        con::PrintLine(" No");
        fileAction = 0;
        PrintActionLine("Skipping", sourcePath);
        return;
      case con::kEndOfInput:
        // Nobody is left to answer: the answer that changes nothing more,
        // and the run ends with this file where it is.
        con::PrintLine(" No");
        EndRun();
      case 'R': {
        con::PrintLine(" Rename");
        con::Print("Enter New Name: ");
        std::string typed = fileName;
        int16_t renameResult = 0;
        EnterNewName(typed, 12, 17, renameResult);
        if (typed == fileName && renameResult == 1) {
          fileAction = 0;
          PrintActionLine("Skipping", sourcePath);
          return;
        }
        if (typed == fileName && renameResult == 2) {
          con::PrintLine();
          con::PrintLine("Aborted!");
          EndRun();
        }
        fileName = typed;
        PrintMovingLine(sourcePath, shown, fileName);
        return;
      }
      case 'D':
        con::PrintLine(" Delete");
        deleteSource = 1;
        fileAction = 0;
        PrintActionLine("Deleting", sourcePath);
        return;
      case 'A':
        con::PrintLine(" Always");
        con::PrintLine();
        con::PrintLine("Overwrite [Always]");
        alwaysOverwrite = 1;
        overwritePending = 1;
        PrintMovingLine(sourcePath, shown);
        return;
      case 'Q':
        con::PrintLine(" Quit");
        EndRun();
      case '?':
        con::PrintLine(" Help");
        con::PrintLine();
        PrintHelp();
        con::PrintLine();
        break;
      default:
        con::PrintLine();
        break;
    }
  }
}

}  // namespace mover
