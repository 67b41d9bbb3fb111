// travox, the mover: moves every file matching one mask into one directory.
#include <string>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "mover/mainflow.h"

int main(int argc, char** argv) {
  dos::InitFromEnvironment();
  con::Start(con::Mode::kLines);
  const std::string tail = dos::CommandTail(argc, argv);
  try {
    mover::MainFlow(tail);
  } catch (...) {
    // Whatever escapes the run still gives the terminal back first.
    con::Stop();
    throw;
  }
  con::Stop();
  return 0;
}
