// doscmd: the command interpreter that the programs start as COMSPEC.
#include "dosapi/programs/command.h"
#include "dosapi/dos.h"

int main(int argc, char** argv) {
  dos::InitFromEnvironment();
  return dos::RunCommandTail(dos::CommandTail(argc, argv));
}
