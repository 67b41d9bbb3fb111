// Moments after which the host's directories may hold changes that a scan
// must see at its very next step: a change by the layer itself, a program
// run to its end, a key taken from the user. Only across one of them can a
// change by someone else be known to have come before a step.
//
// Kept with the console, where most of the moments are noted (every key
// read); the drive layer's tables and program start note theirs too, and
// its scans read the count.
#pragma once

#include <cstdint>

namespace dos::detail {

extern uint64_t eventCount;

inline void NoteEvent() { ++eventCount; }

}  // namespace dos::detail
