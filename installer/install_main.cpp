// install, the installer of a Corvaline distribution: run in the
// distribution directory, it installs the distribution into the directory
// the user names.
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "installer/options.h"
#include "installer/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const installer::Option option = installer::FindOption(args); option != installer::Option::kNone) {
    con::Start(con::Mode::kLines);
    installer::AnswerOption(option);
    con::Stop();
    return 0;
  }
  dos::InitFromEnvironment();
  con::Start(con::Mode::kFullScreen);
  int code = 0;
  try {
    code = installer::RunInstaller();
  } catch (...) {
    // Whatever escapes the run still gives the terminal back first.
    con::Stop();
    throw;
  }
  con::Stop();
  return code;
}
