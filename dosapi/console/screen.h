// The console's own state, shared by its files: the cells of the screen and
// the BIOS console on top of them. Not for use outside dosapi's console.
#pragma once

#include <cstdint>

#include "dosapi/console.h"

namespace con::detail {

struct Screen {
  uint8_t cells[kVideoBytes];
  int videoMode;
  Mode mode;
  // Window and cursor in absolute columns and rows.
  int x1, y1, x2, y2;
  int x, y;
  uint8_t attribute;
  uint16_t cursorType;
};

extern Screen screen;

// A blank screen in attribute 07h, the whole screen as window, the cursor at
// (1, 1) or, for lines, at (1, 25) as after scrolling.
void ResetScreen(Mode mode, int videoMode);

inline uint8_t& CharAt(int x, int y) { return screen.cells[(y - 1) * kColumns * 2 + (x - 1) * 2]; }
inline uint8_t& AttrAt(int x, int y) { return screen.cells[(y - 1) * kColumns * 2 + (x - 1) * 2 + 1]; }

// Moves the rows y1 + 1 .. y2 of the columns x1 .. x2 up by one and blanks
// the bottom row in the given attribute.
void ScrollUp(int x1, int y1, int x2, int y2, uint8_t attribute);

// True when the cursor type shows no cursor.
inline bool CursorHidden(uint16_t type) { return (type & 0x2000) != 0; }
// True when the shape is an underline (at most two scan lines), else a block.
bool CursorIsUnderline(uint16_t type);

}  // namespace con::detail
