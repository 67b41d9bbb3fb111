// doscmd: the command interpreter that the programs start as COMSPEC.
#include "dosapi/dos.h"
#include "dosapi/programs/command.h"

int main(int argc, char** argv) {
  dos::InitFromEnvironment();
  return dos::RunCommandTail(dos::CommandTail(argc, argv));
}
