// Moments after which the host's directories may hold changes that a scan
// must see at its very next step: a change by the layer itself, a program
// run to its end, a key taken from the user. Only across one of them can a
// change by someone else be known to have come before a step.
#pragma once

#include <cstdint>

namespace dos::detail {

extern uint64_t eventCount;

inline void NoteEvent() { ++eventCount; }

}  // namespace dos::detail
