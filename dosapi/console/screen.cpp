/*
 * Keeps the one screen state that the console's code shares, each cell a character byte followed
 * by its attribute byte.
 */
#include "dosapi/console/screen.h"

#include <cstring>

namespace con {
namespace detail {

Screen screen;

void ResetScreen(Mode mode, int videoMode) {
  for (int i = 0; i < kVideoBytes; i += 2) {
    screen.cells[i] = ' ';
    screen.cells[i + 1] = 0x07;
  }
  screen.videoMode = videoMode;
  screen.mode = mode;
  screen.x1 = 1;
  screen.y1 = 1;
  screen.x2 = kColumns;
  screen.y2 = kRows;
  screen.x = 1;
  screen.y = mode == Mode::kLines ? kRows : 1;
  screen.attribute = 0x07;
  screen.cursorType = 0x0607;
}

void ScrollUp(int x1, int y1, int x2, int y2, uint8_t attribute) {
  size_t width = static_cast<size_t>(x2 - x1 + 1) * 2;
  // Top row first, so each row is copied before it is overwritten; a single-row area is only
  // blanked.
  for (int y = y1; y < y2; ++y) std::memmove(&CharAt(x1, y), &CharAt(x1, y + 1), width);
  for (int x = x1; x <= x2; ++x) {
    CharAt(x, y2) = ' ';
    AttrAt(x, y2) = attribute;
  }
}

bool CursorIsUnderline(uint16_t type) {
  int first = (type >> 8) & 0x1F;
  int last = type & 0x1F;
  return last >= first && last - first + 1 <= 2;
}

}  // namespace detail

uint8_t* VideoMemory() { return detail::screen.cells; }
int VideoMode() { return detail::screen.videoMode; }

}  // namespace con
