// The state of one running edit, shared by the editor's own files.
// It lives on the stack of EditLine, not at module level, because an edit
// can open another one inside it (the colour dialog edits its own field).
#pragma once

#include <cstdint>
#include <string>

namespace tui::edit {

inline constexpr uint8_t kFill = 0xB0;   // the empty-cell character of a field
inline constexpr size_t kMaxText = 255;  // what a text variable can hold

// Key codes (character keys) and scan codes (after a 0).
inline constexpr int kEsc = 0x1B;
inline constexpr int kEnter = 0x0D;
inline constexpr int kBackspace = 0x08;
inline constexpr int kCtrlP = 0x10;
inline constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75;

struct State {
  uint8_t x = 1, y = 1;  // the field's first column and its row
  std::string* text = nullptr;
  uint8_t maxLen = 0;
  std::string entryText;  // for Esc, exit keys and the range check
  size_t p = 1;           // edit position, 1 to len + 1
  bool insert = true;     // this edit's insert flag
  bool entryInsertMode = true;
  size_t width = 0;         // W, the field's cells
  bool scrolling = false;   // 0 < fieldWidth < maxLen
  size_t firstVisible = 1;  // text position at column x
  bool done = false;
  bool firstKey = true;
  uint8_t entryAttribute = 0;
  uint8_t entryColumn = 1, entryRow = 1;
};

// Drawing (editfield.cpp).
void WriteChars(const std::string& chars);
void WriteRepeated(uint8_t c, size_t count);
void SetEditAttribute();
void ApplyCursorShape(const State& s);
void ClearField(State& s);               // W fill cells, cursor back at the field's start
void RedrawFrom(State& s, size_t from);  // from the cursor, which stands on `from`
void DrawVisible(State& s);              // a scrolling field's cells from its first column
void PlaceCursor(State& s);

// Keys (editkeys.cpp).
void HandleKey(State& s, int code);

// Ctrl+P (colordialog.cpp).
void InsertColorSequence(State& s);

}  // namespace tui::edit
