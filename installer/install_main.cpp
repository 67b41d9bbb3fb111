// install, the installer of a Corvaline distribution: run in the
// distribution directory, it installs the distribution into the directory
// the user names.
#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "installer/run.h"

int main() {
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
