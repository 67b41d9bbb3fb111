// Video adapter, cursor and mouse support.
#pragma once

#include <cstdint>

namespace tui {

extern bool isColorAdapter;  // set by DetectAdapter
extern bool cursorVisible;   // true at start
extern bool mousePresent;    // no mouse on this platform

void DetectAdapter();
void DetectMouse();
void ShowCursor(bool on);
void SetCursorShape(uint8_t first, uint8_t last);
void InsertCursor();
void OverwriteCursor();
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorColumn();
uint8_t CursorRow();

}  // namespace tui
