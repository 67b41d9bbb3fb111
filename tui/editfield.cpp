// Drawing the edited field: fill cells, redraws and the cursor placement
// that scrolls a field narrower than its text.
#include "dosapi/console.h"
#include "tui/adapter.h"
#include "tui/editor.h"
#include "tui/editstate.h"

namespace tui::edit {
namespace {

// A column past what the cursor can address is out of every window, so the
// move is dropped instead of wrapping round to a wrong column.
void MoveTo(size_t column, uint8_t row) { MoveCursor(static_cast<uint8_t>(column > 255 ? 255 : column), row); }

// Text positions from..to (1-based) in the field's cells, fill past the end.
void WritePositions(const State& s, size_t from, size_t to) {
  const std::string& text = *s.text;
  for (size_t i = from; i <= to; ++i) {
    con::WriteChar(i <= text.size() ? static_cast<uint8_t>(text[i - 1]) : kFill);
  }
}

}  // namespace

void DrawVisible(State& s) {
  MoveCursor(s.x, s.y);
  WritePositions(s, s.firstVisible, s.firstVisible + s.width - 1);
}

void WriteChars(const std::string& chars) { con::WriteText(chars); }

void WriteRepeated(uint8_t c, size_t count) {
  for (size_t i = 0; i < count; ++i) con::WriteChar(c);
}

void SetEditAttribute() { con::SetTextAttribute(static_cast<uint8_t>(editSettings.editBg * 16 + editSettings.editFg)); }

void ApplyCursorShape(const State& s) {
  if (s.insert) {
    InsertCursor();
  } else {
    OverwriteCursor();
  }
}

void ClearField(State& s) {
  MoveCursor(s.x, s.y);
  WriteRepeated(kFill, s.width);
  MoveCursor(s.x, s.y);
}

void RedrawFrom(State& s, size_t from) {
  // The cursor goes back to where the redraw began, so the next character
  // typed lands on the cell of the edit position.
  const uint8_t column = CursorColumn(), row = CursorRow();
  const size_t len = s.text->size();
  if (editSettings.fieldWidth != 0) {
    WritePositions(s, from, s.firstVisible + s.width - 1);
  } else {
    // A text longer than the field (a colour code inserted without a length
    // test) is drawn only up to the field's last cell: beyond it lies the
    // window's edge, where writing on would wrap and scroll the window.
    if (from <= len && from <= s.width) WriteChars(s.text->substr(from - 1, s.width - from + 1));
    const size_t fillFrom = from > len + 1 ? from : len + 1;
    if (fillFrom <= s.width) WriteRepeated(kFill, s.width - fillFrom + 1);
  }
  MoveCursor(column, row);
}

void PlaceCursor(State& s) {
  if (!s.scrolling) {
    // A text longer than the field is drawn up to the field's last cell;
    // a position in the part not drawn keeps the cursor on that cell. (After
    // a text that fills the field exactly, the cursor stands after it.)
    const bool beyond = s.text->size() > s.width && s.p > s.width;
    MoveTo(beyond ? s.x + s.width - 1 : s.x + s.p - 1, s.y);
    return;
  }
  if (s.p < s.firstVisible) {
    s.firstVisible = s.p;
    DrawVisible(s);
    MoveCursor(s.x, s.y);
  } else if (s.p >= s.firstVisible + s.width - 1) {
    s.firstVisible = s.p - s.width + 1;
    DrawVisible(s);
    MoveTo(s.x + s.width - 1, s.y);
  } else {
    MoveTo(s.x + s.p - s.firstVisible, s.y);
  }
}

}  // namespace tui::edit
