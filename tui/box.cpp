/*
 * Draws framed boxes with a shadow on the console, and writes, measures and fits text that carries
 * colour codes. The text functions share CodeAt, so they agree on what is a code; anything else, a
 * lone percent sign included, is ordinary text. ParseLong stands apart and reads the number at the
 * head of a string.
 */
#include "tui/box.h"

#include "dosapi/console.h"
#include "tui/region.h"

namespace tui {

// At 255 a code's third digit gives the background; any other value replaces that digit for every
// code.
uint8_t colorCodeBackground = 255;

namespace {

constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kVertical = 0xB3, kHorizontal = 0xC4;
constexpr int kCaptionColor = 8;
constexpr int kColorCodeLength = 5;
constexpr uint8_t kOwnBackground = 255;

int LowByte(int16_t v) { return static_cast<uint8_t>(v); }

void PutRun(uint8_t c, int count) {
  for (int i = 0; i < count; ++i) con::WriteChar(c);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when a colour code ("%" + three digits + "%") starts at index i.
bool CodeAt(const std::string& text, size_t i) {
  return i + 4 < text.size() && text[i] == '%' && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) &&
         IsDigit(text[i + 3]) && text[i + 4] == '%';
}

// The attribute byte of the colour code starting at index i.
uint8_t CodeAttribute(const std::string& text, size_t i) {
  int fg = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
  if (fg > 31) fg = 7;
  int bg = colorCodeBackground == kOwnBackground ? text[i + 3] - '0' : colorCodeBackground;
  if (bg > 7) bg = 0;
  if (fg > 15) return static_cast<uint8_t>(bg * 16 + (fg - 16) + 128);
  return static_cast<uint8_t>(bg * 16 + fg);
}

}  // namespace

void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style, int16_t bg, int16_t fg, int16_t fgLit,
             const std::string& title) {
  DetectVideoSegment();
  const int back = LowByte(bg), dark = LowByte(fg), lit = LowByte(fgLit);
  // Cells between the two side borders: 76 for columns 1 to 78.
  const int inner = x2 - x1 - 1;
  con::SetBackground(back);
  con::SetForeground(dark);

  con::MoveCursor(x1, y1);
  con::WriteChar(kTopLeft);
  PutRun(kHorizontal, inner);
  con::SetForeground(lit);
  con::WriteChar(kTopRight);

  // From style 2 on, the bottom border moves up to y2 - 1 to leave row y2 for the caption.
  const int last = style >= 2 ? y2 - 2 : y2 - 1;
  for (int row = y1 + 1; row <= last; ++row) {
    con::MoveCursor(x1, row);
    con::SetForeground(dark);
    con::SetBackground(back);
    con::WriteChar(kVertical);
    PutRun(' ', inner);
    con::SetForeground(lit);
    con::WriteChar(kVertical);
    // The shadow begins one row below the top, so the cell right of the top corner keeps its look.
    SetCellAttribute(x2 + 1, row, kShadowAttribute);
  }

  con::MoveCursor(x1, last + 1);
  con::SetForeground(dark);
  con::SetBackground(back);
  con::WriteChar(kBottomLeft);
  con::SetForeground(lit);
  PutRun(kHorizontal, inner);
  con::WriteChar(kBottomRight);
  SetCellAttribute(x2 + 1, last + 1, kShadowAttribute);

  if (style >= 2) {
    con::MoveCursor(x1, y2);
    con::SetForeground(dark);
    con::SetBackground(back);
    PutRun(' ', x2 - x1 + 1);
    SetCellAttribute(x2 + 1, y2, kShadowAttribute);
    con::SetForeground(kCaptionColor);
    const int spare = (x2 - x1 + 1) - static_cast<int>(title.size());
    // An odd spare moves the title one cell further left than plain halving: 16 columns and a
    // title of 3 leave 13, so it starts 6 - 1 = 5 cells in.
    con::MoveCursor(x1 + spare / 2 - spare % 2, y2);
    con::WriteText(title);
  }

  for (int column = x1 + 1; column <= x2 + 1; ++column) {
    SetCellAttribute(column, y2 + 1, kShadowAttribute);
  }
  // The background stays as the box set it; only the foreground goes back to 7.
  con::SetForeground(7);
}

void WriteColored(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t p = text.find('%', start);
    if (p == std::string::npos) break;
    if (CodeAt(text, p)) {
      con::WriteText(std::string_view(text).substr(start, p - start));
      con::SetTextAttribute(CodeAttribute(text, p));
      start = p + kColorCodeLength;
    } else {
      // Writes the percent sign too but steps just past it, so in "%%141%x" the second one can
      // still open a code.
      con::WriteText(std::string_view(text).substr(start, p + 1 - start));
      start = p + 1;
    }
  }
  if (start < text.size()) con::WriteText(std::string_view(text).substr(start));
}

int16_t VisibleLength(const std::string& text) {
  size_t count = text.size();
  size_t i = 0;
  while (i < text.size()) {
    if (CodeAt(text, i)) {
      count -= kColorCodeLength;
      i += kColorCodeLength;
    } else {
      ++i;
    }
  }
  return static_cast<int16_t>(count);
}

std::string FitToWidth(const std::string& text, int16_t width) {
  std::string result = text;
  // Padding goes after the last code and so is shown in that code's colour.
  const int visible = VisibleLength(result);
  if (visible < width) result.append(static_cast<size_t>(width - visible), ' ');
  if (VisibleLength(result) <= width) return result;

  const size_t want = width > 0 ? static_cast<size_t>(width) : 0;
  // Four characters cannot hold a code, so a plain cut will do.
  if (result.size() <= 4) return result.substr(0, want);

  std::string fitted;
  size_t taken = 0;
  size_t k = 0;
  // Codes are copied without counting towards the width. The loop ends with the last character
  // wanted, so codes behind it are dropped: "ab%141%cd%070%" at 3 becomes "ab%141%c".
  while (taken < want && k + 4 < result.size()) {
    if (CodeAt(result, k)) {
      fitted.append(result, k, kColorCodeLength);
      k += kColorCodeLength;
    } else {
      fitted.push_back(result[k]);
      ++taken;
      ++k;
    }
  }
  // The last four characters are too few for a code and count one by one.
  while (taken < want && k < result.size()) {
    fitted.push_back(result[k]);
    ++taken;
    ++k;
  }
  return fitted;
}

namespace {

// Reads all of the text as a signed decimal number (leading blanks, an
// optional sign, at least one digit). On failure `stop` is the index of the
// character where the reading failed (the text's length when it ended too
// soon). A digit that would take the value out of the 32-bit range is such a
// character.
bool ReadDecimal(std::string_view text, int32_t& value, size_t& stop) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t first = i;
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    // Worked out in 64 bits and tested before it is stored, so the magnitude cannot pass the
    // limit.
    const int64_t next = magnitude * 10 + (text[i] - '0');
    if (!IsDigit(text[i]) || next > limit) break;
    magnitude = next;
  }
  stop = i;
  if (i != text.size() || i == first) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

int32_t ParseLong(const std::string& text) {
  int32_t value = 0;
  size_t stop = 0;
  if (ReadDecimal(text, value, stop)) return value;
  size_t ignored = 0;
  // Reads again just the part before the failure: "12a" stops at 2 and gives 12. For "-" no digits
  // remain, the second reading fails as well, and the result is 0.
  if (ReadDecimal(std::string_view(text).substr(0, stop), value, ignored)) return value;
  return 0;
}

}  // namespace tui
