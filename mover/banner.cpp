/*
 * Prints the mover's fixed console texts line by line. The short banner and the help screen both
 * open with the release line, and neither prints the title, which has its own call.
 */
#include "mover/banner.h"

#include <string>

#include "dosapi/console.h"
#include "mover/runstate.h"

namespace mover {

namespace {

// The release tag starts at column 52: columns 1 to 51 stay blank.
void PrintReleaseLine() { con::PrintLine(std::string(51, ' ') + "Released - " + releaseTag + "."); }

}  // namespace

void ShowTitle() { con::PrintLine("Move v" + versionText); }

void ShowShortBanner() {
  PrintReleaseLine();
  con::PrintLine();
  con::PrintLine("Please use /? option for HELP SCREEN.");
  con::PrintLine();
}

void ShowHelp() {
  PrintReleaseLine();
  con::PrintLine();
  // A destination left out means the current directory.
  con::PrintLine("Syntax:  Move [options] [drive:][path]Source [drive:][Destination]");
  con::PrintLine();
  con::PrintLine("          Source      = Filemask to move [wildcards are valid].");
  con::PrintLine("          Destination = Directory Path to move Source to.");
  con::PrintLine();
  con::PrintLine("Options:  [Options are NOT Case Sensitive.  Preceed option with - or /.]");
  con::PrintLine();
  con::PrintLine("          ?  = This Help Screen.");
  con::PrintLine("          D  = Display files that are being moved before moving them.");
  // Even then, a destination file that is the source itself is skipped.
  con::PrintLine("          O  = Always overwrite if same filename exists in destination.");
  // A name clash is still asked about; only the per-file lines go.
  con::PrintLine("          L  = Do NOT list individual file names as they are moved.");
  con::PrintLine();
}

}  // namespace mover
