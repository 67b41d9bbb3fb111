// travox with every move across drives made by the copy and the delete, as
// between two host file systems: what the rename across drives of one
// host file system is compared with.
#include <string>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "mover/mainflow.h"

int main(int argc, char** argv) {
  dos::InitFromEnvironment();
  dos::testing::CopyAcrossDrivesAlways(true);
  con::Start(con::Mode::kLines);
  const std::string tail = dos::CommandTail(argc, argv);
  try {
    mover::MainFlow(tail);
  } catch (...) {
    con::Stop();
    throw;
  }
  con::Stop();
  return 0;
}
