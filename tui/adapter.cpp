/*
 * Turns cursor requests into the console's cursor type word and keeps the adapter, cursor and
 * mouse flags. DetectAdapter has to run before InsertCursor and OverwriteCursor, which choose
 * their scan lines by isColorAdapter.
 */
#include "tui/adapter.h"

#include "dosapi/console.h"

namespace tui {

bool isColorAdapter = true;
bool cursorVisible = true;
bool mousePresent = false;

namespace {

constexpr int kMonochromeMode = 7;
constexpr uint16_t kHiddenCursor = 0x2000;
constexpr uint16_t kUnderlineCursor = 0x0607;

}  // namespace

void DetectAdapter() { isColorAdapter = con::VideoMode() != kMonochromeMode; }

// The host has no mouse driver to reset: the reset would answer "none".
void DetectMouse() { mousePresent = false; }

// Showing restores the fixed underline, not the shape that was set before hiding.
void ShowCursor(bool on) {
  cursorVisible = on;
  con::SetCursorType(on ? kUnderlineCursor : kHiddenCursor);
}

void SetCursorShape(uint8_t first, uint8_t last) {
  if (first == 0 && last == 0) {
    con::SetCursorType(kHiddenCursor);
    return;
  }
  // The first scan line goes into the high byte and the last into the low one: 6 and 7 give
  // 0x0607.
  con::SetCursorType(static_cast<uint16_t>(first << 8 | last));
}

void InsertCursor() {
  if (isColorAdapter) {
    SetCursorShape(4, 7);
  } else {
    SetCursorShape(8, 13);
  }
}

void OverwriteCursor() {
  if (isColorAdapter) {
    SetCursorShape(6, 7);
  } else {
    SetCursorShape(12, 13);
  }
}

void MoveCursor(uint8_t column, uint8_t row) { con::MoveCursor(column, row); }

uint8_t CursorColumn() { return static_cast<uint8_t>(con::CursorColumn()); }

uint8_t CursorRow() { return static_cast<uint8_t>(con::CursorRow()); }

}  // namespace tui
