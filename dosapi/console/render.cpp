#include "dosapi/console/render.h"

#include <cstring>

#include "dosapi/console/cp437.h"
#include "dosapi/console/screen.h"

namespace con::detail {
namespace {

// What the terminal shows, as far as it is known.
uint8_t front[kVideoBytes];
bool frontValid = false;
int termX = 0, termY = 0;  // 0: the terminal's cursor position is unknown
int termAttr = -1;         // -1: the terminal's colours are unknown
bool cursorShown = false;  // as last sent
int shapeSent = -1;        // 0 underline, 1 block, -1 unknown
bool bellPending = false;
bool linuxConsole = false;

// DOS colour numbers to ANSI ones (red and blue swap places).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendSgr(std::string& out, uint8_t a) {
  int f = a & 0x0F;
  int b = (a >> 4) & 0x07;
  out += "\x1b[0;";
  AppendNumber(out, (f < 8 ? 30 : 90) + kAnsi[f & 7]);
  out += ';';
  AppendNumber(out, 40 + kAnsi[b]);
  if (a & 0x80) out += ";5";
  out += 'm';
}

void MoveTo(std::string& out, int x, int y) {
  out += "\x1b[";
  AppendNumber(out, y);
  out += ';';
  AppendNumber(out, x);
  out += 'H';
  termX = x;
  termY = y;
}

bool Changed(int offset) {
  return !frontValid || front[offset] != screen.cells[offset] || front[offset + 1] != screen.cells[offset + 1];
}

// Cells x .. to - 1 of row y can be printed again instead of moving the
// cursor when few and in the colours already set.
bool CanReprint(int y, int x, int to) {
  if (to - x > 4) return false;
  for (int i = x; i < to; ++i) {
    if (AttrAt(i, y) != termAttr) return false;
  }
  return true;
}

void PutCell(std::string& out, int x, int y) {
  if (termY != y || termX == 0 || termX > x || (termX < x && !CanReprint(y, termX, x))) {
    MoveTo(out, x, y);
  }
  for (; termX <= x; ++termX) {
    uint8_t a = AttrAt(termX, y);
    if (a != termAttr) {
      AppendSgr(out, a);
      termAttr = a;
    }
    AppendGlyph(out, CharAt(termX, y));
    int offset = (y - 1) * kColumns * 2 + (termX - 1) * 2;
    front[offset] = screen.cells[offset];
    front[offset + 1] = screen.cells[offset + 1];
  }
  // Autowrap is off: after the last column the cursor stays on it.
  if (termX > kColumns) termX = 0;
}

}  // namespace

void RenderInvalidate() {
  frontValid = false;
  termX = termY = 0;
  termAttr = -1;
  cursorShown = false;
  shapeSent = -1;
}

void RenderBell() { bellPending = true; }

void RenderForLinuxConsole(bool on) { linuxConsole = on; }

std::string RenderFrame() {
  std::string out;
  if (bellPending) {
    out += '\a';
    bellPending = false;
  }
  bool drawing = false;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      if (!Changed((y - 1) * kColumns * 2 + (x - 1) * 2)) continue;
      if (!drawing) {
        drawing = true;
        // No cursor flickering over the picture while it is drawn.
        if (cursorShown || !frontValid) out += "\x1b[?25l";
        cursorShown = false;
      }
      PutCell(out, x, y);
    }
  }
  frontValid = true;
  if (CursorHidden(screen.cursorType)) {
    if (cursorShown) out += "\x1b[?25l";
    cursorShown = false;
    return out;
  }
  int shape = CursorIsUnderline(screen.cursorType) ? 0 : 1;
  if (shape != shapeSent) {
    if (linuxConsole) {
      out += shape ? "\x1b[?4c" : "\x1b[?2c";
    } else {
      out += shape ? "\x1b[1 q" : "\x1b[3 q";
    }
    shapeSent = shape;
  }
  if (termX != screen.x || termY != screen.y) MoveTo(out, screen.x, screen.y);
  if (!cursorShown) out += "\x1b[?25h";
  cursorShown = true;
  return out;
}

std::string RenderTooSmall(int columns, int rows) {
  RenderInvalidate();
  // Autowrap back on, so that the message wraps on a narrow terminal.
  std::string out = "\x1b[0m\x1b[?25l\x1b[?7h\x1b[H\x1b[2J";
  out += "This program needs a terminal of at least 80 x 25 characters; this one has ";
  AppendNumber(out, columns);
  out += " x ";
  AppendNumber(out, rows);
  out += ". Please enlarge it.";
  return out;
}

}  // namespace con::detail
