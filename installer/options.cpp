/*
 * Answers the two informational options in two steps: FindOption picks one from the arguments
 * without any output, and AnswerOption prints its text through the console. The caller has to
 * start the console between the two, in line mode, and stop it afterwards.
 */
#include "installer/options.h"

#include <initializer_list>

#include "dosapi/console.h"
#include "installer/state.h"

namespace installer {
namespace {

void PrintLines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) con::PrintLine(line);
}

// The text states the keys, the default directory and the exit codes by hand, so it must be
// changed together with them. Keep each line to 79 columns, which the options test checks.
void PrintUsage() {
  PrintLines({
      "usage: install [--help | --version]",
      "Installs Corvaline from the distribution directory it is started in (its",
      "current directory, which holds MAIN.DAT, DATA.DAT, DISPLAY.DAT, HELP.DAT,",
      "TRAVOX, READ.ME and FILE_ID.DIZ) into the directory you name, C:\\CORV\\",
      "unless you type another, on a full screen of 80 x 25.",
      "",
      "Paths are DOS paths on the drives that DOS_DRIVES maps onto host directories:",
      "  cd /media/corvaline && DOS_DRIVES=\"A=$PWD;C=$HOME/dos\" ./install",
      "",
      "Keys: type a DOS path (the first key typed replaces C:\\CORV\\; Left or Home",
      "keep it for editing), Enter accepts, Esc cancels. At a question Y or Enter",
      "goes on, N or Esc stops. Ctrl+C ends the installer. Without a terminal the",
      "keys come from standard input, its end counting as Esc.",
      "",
      "Exit code: 0 after a whole installation or a cancellation; 1 when something",
      "was not installed, whatever you answered then, or another installation holds",
      "\\CORV~1; 255 after Ctrl+C; NNN after \"Runtime error NNN at SSSS:OOOO.\" (a",
      "failure it does not expect).",
  });
}

}  // namespace

Option FindOption(const std::vector<std::string>& args) {
  // Arguments are compared whole and with case, and the first match wins: "x --version --help"
  // gives kVersion, while "--HELP" is passed over.
  for (const std::string& arg : args) {
    if (arg == "--help") return Option::kHelp;
    if (arg == "--version") return Option::kVersion;
  }
  return Option::kNone;
}

// kNone matches neither test and prints nothing.
void AnswerOption(Option option) {
  if (option == Option::kHelp) PrintUsage();
  if (option == Option::kVersion) con::PrintLine("install (Corvaline) " + InstallerVersion);
}

}  // namespace installer
