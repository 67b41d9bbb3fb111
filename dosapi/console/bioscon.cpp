// The BIOS console: window, cursor, attribute and teletype writing.
#include "dosapi/console.h"
#include "dosapi/console/keyboard.h"
#include "dosapi/console/lineout.h"
#include "dosapi/console/output.h"
#include "dosapi/console/render.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/signals.h"
#include "dosapi/console/terminal.h"

namespace con {
namespace {

using detail::screen;

bool Lines() { return screen.mode == Mode::kLines; }

// Lines go out as they are written; a full screen now and then.
void AfterCursorMove() {
  if (!Lines()) {
    detail::FlushSoon();
    return;
  }
  detail::LineSyncCursor();
  detail::SendSoon();
}

void Scroll() {
  // The line layer is called on both sides of the move, first while the rows are still in place
  // and then once they have shifted, so this order matters.
  if (Lines()) detail::LineBeforeScroll(screen.x1, screen.y1, screen.x2, screen.y2);
  detail::ScrollUp(screen.x1, screen.y1, screen.x2, screen.y2, screen.attribute);
  if (Lines()) detail::LineAfterScroll(screen.x1, screen.y1, screen.x2, screen.y2);
}

// Moves down one row and leaves the column alone. On the window's last row the contents scroll
// instead and the row stays, so the cursor does not pass y2.
void LineDown() {
  if (screen.y < screen.y2) {
    ++screen.y;
  } else {
    Scroll();
  }
}

// The characters the teletype acts on instead of showing them.
bool IsControl(uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; }

void PutChar(uint8_t c) {
  if (Lines()) detail::LineTouchRow(screen.y);
  switch (c) {
    case 7:
      if (Lines()) {
        detail::LineBell();
      } else {
        detail::RenderBell();
      }
      return;
    case 8:
      if (screen.x > screen.x1) --screen.x;
      return;
    case 10:
      LineDown();
      return;
    case 13:
      screen.x = screen.x1;
      return;
    default:
      break;
  }
  if (Lines()) detail::LineBeforeWrite(screen.y, screen.x, screen.x, reinterpret_cast<const char*>(&c));
  detail::CharAt(screen.x, screen.y) = c;
  detail::AttrAt(screen.x, screen.y) = screen.attribute;
  if (Lines()) detail::LineCellChanged(screen.x, screen.y);
  // The wrap comes as soon as the last column is filled, not at the next character. The cursor
  // thus stays inside the window, and filling the bottom right cell scrolls at once.
  if (++screen.x > screen.x2) {
    screen.x = screen.x1;
    LineDown();
    if (Lines()) detail::LineWrapped();
  }
}

}  // namespace

void SetWindow(int x1, int y1, int x2, int y2) {
  dos::SignalsHeld hold;
  // A bad rectangle changes nothing, neither window nor cursor. The cell loops and the run length
  // in WriteText rely on 1 <= x1 <= x2 <= kColumns, and on the same for rows.
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows) return;
  screen.x1 = x1;
  screen.y1 = y1;
  screen.x2 = x2;
  screen.y2 = y2;
  screen.x = x1;
  screen.y = y1;
  AfterCursorMove();
}

void GetWindow(int& x1, int& y1, int& x2, int& y2) {
  x1 = screen.x1;
  y1 = screen.y1;
  x2 = screen.x2;
  y2 = screen.y2;
}

void MoveCursor(int column, int row) {
  if (column < 1 || row < 1) return;
  // Both arguments count from 1 inside the window: with x1 = 11, column 1 is screen column 11.
  int x = screen.x1 + column - 1;
  int y = screen.y1 + row - 1;
  if (x > screen.x2 || y > screen.y2) return;
  dos::SignalsHeld hold;
  screen.x = x;
  screen.y = y;
  AfterCursorMove();
}

int CursorColumn() { return screen.x - screen.x1 + 1; }
int CursorRow() { return screen.y - screen.y1 + 1; }

void SetForeground(int v) {
  // Bit 7 is blink and is set or cleared on each call, while bits 4-6 keep the background: 20 on
  // 0x17 gives 0x10 | 0x80 | 0x04 = 0x94.
  uint8_t blink = v > 15 ? 0x80 : 0;
  screen.attribute = static_cast<uint8_t>((screen.attribute & 0x70) | blink | (v & 0x0F));
}

// Only the low three bits count, so 9 acts as 1; blink and foreground are kept.
void SetBackground(int v) { screen.attribute = static_cast<uint8_t>((screen.attribute & 0x8F) | ((v & 7) << 4)); }

uint8_t TextAttribute() { return screen.attribute; }
void SetTextAttribute(uint8_t attribute) { screen.attribute = attribute; }

void ClearWindow() {
  // A pending break is handled before signals are held, since its handler may end the program or
  // write text of its own.
  detail::ActOnBreak();
  dos::SignalsHeld hold;
  for (int y = screen.y1; y <= screen.y2; ++y) {
    if (Lines()) detail::LineBeforeWrite(y, screen.x1, screen.x2, nullptr);
    for (int x = screen.x1; x <= screen.x2; ++x) {
      detail::CharAt(x, y) = ' ';
      detail::AttrAt(x, y) = screen.attribute;
      if (Lines()) detail::LineCellChanged(x, y);
    }
  }
  screen.x = screen.x1;
  screen.y = screen.y1;
  AfterCursorMove();
}

void ClearToEndOfLine() {
  detail::ActOnBreak();
  dos::SignalsHeld hold;
  if (Lines()) detail::LineBeforeWrite(screen.y, screen.x, screen.x2, nullptr);
  for (int x = screen.x; x <= screen.x2; ++x) {
    detail::CharAt(x, screen.y) = ' ';
    detail::AttrAt(x, screen.y) = screen.attribute;
    if (Lines()) detail::LineCellChanged(x, screen.y);
  }
  AfterCursorMove();
}

void WriteChar(uint8_t c) {
  detail::ActOnBreak();
  dos::SignalsHeld hold;
  PutChar(c);
  AfterCursorMove();
}

void WriteText(std::string_view text) {
  // ActOnBreak writes its "^C" through this same method. It clears the pending flag first, so the
  // nested call does not act on the same break again.
  detail::ActOnBreak();
  // A fatal signal meanwhile waits for the text's end, so that the last
  // lines sent on the way out are never cut inside a text.
  dos::SignalsHeld hold;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // Off a terminal (or on the full screen) a run of plain characters
    // within the row only fills cells, so it goes in without the teletype's
    // work per character.
    if (IsControl(c) || (Lines() && detail::outputIsTerminal)) {
      PutChar(c);
      ++i;
      continue;
    }
    size_t run = 1;
    // Cells left in the row, the cursor's own included: x = 78 and x2 = 80 give 3. The run stops
    // there, so one wrap check after it is enough.
    const size_t room = static_cast<size_t>(screen.x2) - static_cast<size_t>(screen.x) + 1;
    while (run < room && i + run < text.size() && !IsControl(static_cast<uint8_t>(text[i + run]))) ++run;
    if (Lines()) {
      detail::LineBeforeWrite(screen.y, screen.x, screen.x + static_cast<int>(run) - 1, text.data() + i);
    }
    // A cell is two bytes, character then attribute, and a row's cells lie side by side, so one
    // pointer serves the whole run.
    uint8_t* cell = &detail::CharAt(screen.x, screen.y);
    for (size_t k = 0; k < run; ++k) {
      cell[2 * k] = static_cast<uint8_t>(text[i + k]);
      cell[2 * k + 1] = screen.attribute;
    }
    i += run;
    screen.x += static_cast<int>(run);
    if (screen.x > screen.x2) {
      screen.x = screen.x1;
      LineDown();
      if (Lines()) detail::LineWrapped();
    }
  }
  AfterCursorMove();
}

void Print(std::string_view text) { WriteText(text); }

void PrintLine(std::string_view text) {
  WriteText(text);
  // The carriage return is needed because a line feed alone keeps the column.
  WriteText("\r\n");
}

void Echo(std::string_view text) {
  detail::LineEcho(true);
  WriteText(text);
  detail::LineEcho(false);
}

void SetCursorType(uint16_t cx) {
  dos::SignalsHeld hold;
  screen.cursorType = cx;
  if (!Lines()) return;
  detail::LineCursorTypeChanged();
  detail::WriteGathered();
}

uint16_t CursorType() { return screen.cursorType; }

}  // namespace con
