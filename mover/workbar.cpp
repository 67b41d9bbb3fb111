/*
 * Steps a shared counter, turns it into a block count and redraws only when that count changes;
 * StartWorkingBar must run first, because a redraw overwrites the line above the cursor.
 */
#include "mover/workbar.h"

#include <string>

#include "dosapi/console.h"

namespace mover {

int spinStep = 0;

namespace {

// The number of blocks on the screen now; 0 when no bar is shown.
int shownBlocks = 0;

constexpr char kBlock = '\xFE';

std::string Frame(int blocks) { return "Working " + std::string(static_cast<size_t>(blocks), kBlock); }

void LineUp() { con::MoveCursor(1, con::CursorRow() - 1); }

}  // namespace

void StartWorkingBar() {
  con::PrintLine(Frame(3));
  shownBlocks = 3;
}

void DrawWorkingFrame(int blocks) {
  if (blocks == shownBlocks) return;
  LineUp();
  // Blanks 18 columns, enough for the longest frame of 17, so a shorter one leaves no old blocks.
  con::PrintLine("Working" + std::string(11, ' '));
  LineUp();
  con::PrintLine(Frame(blocks));
  shownBlocks = blocks;
}

void AdvanceCountingBar() {
  ++spinStep;
  int blocks = 6;
  if (spinStep >= 3) blocks = 9;
  // Step 4 still draws 9 blocks; the next call starts again at 6.
  if (spinStep >= 4) spinStep = 0;
  DrawWorkingFrame(blocks);
}

void AdvanceSortingBar() {
  ++spinStep;
  int blocks = 9;
  if (spinStep >= 11) blocks = 6;
  if (spinStep >= 20) {
    blocks = 3;
    spinStep = 0;
  }
  DrawWorkingFrame(blocks);
}

}  // namespace mover
