#include "mover/runend.h"

namespace mover {

void EndRun() { throw RunEnd{}; }

}  // namespace mover
