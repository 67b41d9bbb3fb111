#include "mover/runstate.h"

#include "dosapi/fileserv.h"

namespace mover {

const std::string versionText = "6.3 alpha";
const std::string releaseTag =
    "\xFA"
    "PreRelease"
    "\xFA";

int16_t alwaysOverwrite = 0;
int16_t listNames = 1;
int16_t displayFirst = 0;
int16_t sameDrive = 0;
int16_t errorContext = 0;
std::string startDrive = "x:";
std::string sourceSpec;
std::string destinationSpec = ".";
std::vector<std::string> commandWords;
int16_t overwritePending = 0;
int16_t deleteSource = 0;

void ResetRunState() {
  alwaysOverwrite = 0;
  listNames = 1;
  displayFirst = 0;
  sameDrive = 0;
  errorContext = 0;
  // The drive current at the start, so that a media error can return to it.
  startDrive = "x:";
  files::CurrentDrive(startDrive);
  sourceSpec.clear();
  destinationSpec = ".";
  commandWords.clear();
  overwritePending = 0;
  deleteSource = 0;
}

}  // namespace mover
