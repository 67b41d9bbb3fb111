// The "Working" bar that shows the listing is busy while it counts and
// sorts: a line of 3, 6 or 9 blocks rewritten in place.
#pragma once

namespace mover {

// The animation step; the counting pass and the sort each run their own
// cycle over it.
extern int spinStep;  // 0

// Prints the first frame, three blocks, as a new line below the cursor.
void StartWorkingBar();

// Rewrites the bar on the line above the cursor with `blocks` blocks
// (3, 6 or 9). A frame equal to the one shown is not drawn again, so that
// a terminal receives only the changes.
void DrawWorkingFrame(int blocks);

// The counting pass's step per file and the sort's step per comparison.
void AdvanceCountingBar();
void AdvanceSortingBar();

}  // namespace mover
