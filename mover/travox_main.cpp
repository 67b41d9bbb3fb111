// travox, the mover: moves every file matching one mask into one directory.
#include "mover/mainflow.h"

int main(int argc, char** argv) { return mover::RunProgram(argc, argv); }
