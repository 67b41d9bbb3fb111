// travox with every move across drives made by the copy and the delete, as
// between two host file systems: what the rename across drives of one
// host file system is compared with.
#include "dosapi/dos_testing.h"
#include "mover/mainflow.h"

int main(int argc, char** argv) {
  dos::testing::CopyAcrossDrivesAlways(true);
  return mover::RunProgram(argc, argv);
}
