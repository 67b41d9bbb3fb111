#include "dosapi/console/lineout.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dosapi/console/cp437.h"
#include "dosapi/console/output.h"
#include "dosapi/console/screen.h"
#include "dosapi/console/signals.h"

namespace con::detail {
namespace {

// Off a terminal, each row of the model. A line is a row and the rows that
// go on from it; what of it has left is counted per row, so that an open
// line that has partly left sends only what follows.
struct Row {
  bool part = false;     // part of the output: written, or below the first row written
  bool cont = false;     // goes on from the row above: the teletype wrapped into it
  bool ended = false;    // the end of its line is out (kept on the line's last row)
  uint8_t sent = 0;      // its cells already out, from column 1
  uint8_t heldFrom = 0;  // echo that stays back while the line is open (0: none)
  uint8_t heldTo = 0;
};
Row rows[kRows + 1];
// The console has started: the screen holds what was written (a program
// that only starts others never starts it).
bool active = false;
// Some row has left by the top, so every later row is part of the output.
bool started = false;
// The line that goes on in the top row left its part above without the
// blanks at its end; they are owed before the line's next text, so that a
// line never ends in blanks and never loses the ones inside it.
int owedBlanks = 0;
bool echoing = false;

// On a terminal: where its cursor stands, in the model's rows and columns
// (a row may be above the model's top after scrolling); column 81 after a
// write in column 80, whose wrap is still to come.
int termX = 1;
int termY = kRows;
bool hiddenSent = false;

bool Blank(uint8_t c) { return c == ' ' || c == 0; }

// The last column before `before` that holds text; 0 when none does.
int LastText(int y, int before = kColumns + 1) {
  int x = before - 1;
  while (x >= 1 && Blank(CharAt(x, y))) --x;
  return x;
}

bool HasText(int y) { return LastText(y) > 0; }

// The first and the last row of the line that holds row y.
int LineFirst(int y) {
  while (y > 1 && rows[y].cont) --y;
  return y;
}
int LineLast(int y) {
  while (y < kRows && rows[y + 1].cont) ++y;
  return y;
}

void SendBlanks(int n) {
  char blanks[kColumns];
  std::memset(blanks, ' ', sizeof blanks);
  while (n > 0) {
    const int k = n < kColumns ? n : kColumns;
    Send(std::string_view(blanks, static_cast<size_t>(k)));
    n -= k;
  }
}

// Sends the cells of row y after those already out, up to `limit`.
void SendUpTo(int y, int limit) {
  Row& r = rows[y];
  if (limit <= r.sent) return;
  if (y == 1 && r.cont && owedBlanks > 0) {
    SendBlanks(owedBlanks);
    owedBlanks = 0;
  }
  char bytes[kColumns * 4];
  size_t n = 0;
  for (int x = r.sent + 1; x <= limit; ++x) n += static_cast<size_t>(GlyphUtf8(CharAt(x, y), bytes + n));
  Send(std::string_view(bytes, n));
  r.sent = static_cast<uint8_t>(limit);
}

void SendEnd(int first, int last) {
  for (int y = first; y <= last; ++y) rows[y].heldFrom = rows[y].heldTo = 0;
  if (rows[last].ended) return;
  Send("\n");
  rows[last].ended = true;
  if (first == 1) owedBlanks = 0;
}

// Sends the line of rows first..last: closed, whole with its end; open, as
// far as it stands before its echo, and without its end.
void SendLine(int first, int last, bool open) {
  int stopRow = kRows + 1;
  int stopColumn = kColumns + 1;
  for (int y = first; open && y <= last; ++y) {
    if (rows[y].heldFrom != 0) {
      stopRow = y;
      stopColumn = rows[y].heldFrom;
      break;
    }
  }
  int endRow = 0;
  int endColumn = 0;
  for (int y = first; y <= last && y <= stopRow; ++y) {
    const int text = LastText(y, y == stopRow ? stopColumn : kColumns + 1);
    if (text > 0) {
      endRow = y;
      endColumn = text;
    }
  }
  for (int y = first; y <= endRow; ++y) SendUpTo(y, y < endRow ? kColumns : endColumn);
  if (!open) SendEnd(first, last);
}

// What left of the line that holds row y no longer shows what it holds:
// the part that left stays a line of its own, and the line leaves again,
// whole, as a new line.
void StartAnew(int y) {
  const int first = LineFirst(y);
  const int last = LineLast(y);
  bool left = first == 1 && rows[1].cont;  // its beginning left by the top
  for (int r = first; r <= last; ++r) left = left || rows[r].sent > 0;
  if (left) SendEnd(first, last);
  rows[first].cont = false;
  if (first == 1) owedBlanks = 0;
  for (int r = first; r <= last; ++r) {
    rows[r].sent = 0;
    rows[r].ended = false;
    rows[r].heldFrom = rows[r].heldTo = 0;
  }
}

bool LeftAsItWas(int y) { return rows[y].sent > 0 || rows[LineLast(y)].ended; }

// Every line written, from the first row of the output to the last; the
// cursor's line, when it is the last, is open unless the output ends.
void SendRows(bool finish) {
  bool part[kRows + 1] = {};
  int first = 0;
  int last = 0;
  for (int y = 1; y <= kRows; ++y) {
    part[y] = rows[y].part || HasText(y);
    if (!part[y]) continue;
    if (first == 0) first = y;
    last = y;
  }
  const int cursor = screen.y;
  // The cursor's row is only there for what comes next, unless it holds text.
  if (last == cursor && !HasText(cursor)) {
    --last;
    while (last > 0 && !part[last]) --last;
  }
  if (last == 0) return;
  if (started) first = 1;
  for (int y = first; y <= last;) {
    const int lineLast = LineLast(y);
    const bool open = !finish && cursor >= y && cursor <= lineLast && lineLast >= last;
    SendLine(y, lineLast, open);
    y = lineLast + 1;
  }
}

void MoveTerminalCursor(int x, int y) {
  if (x == termX && y == termY) return;
  std::string seq;
  if (y > termY) {
    // Line ends rather than cursor-down, so that a row the model has just
    // scrolled in is made on the terminal too.
    for (int i = termY; i < y; ++i) seq += "\r\n";
    termX = 1;
  } else if (y < termY) {
    seq += "\x1b[" + std::to_string(termY - y) + "A";
  }
  if (x != termX) {
    if (x == 1) {
      seq += '\r';
    } else {
      seq += "\x1b[" + std::to_string(x) + "G";
    }
  }
  termX = x;
  termY = y;
  Send(seq);
}

}  // namespace

void LineReset() {
  active = true;
  for (Row& r : rows) r = Row{};
  started = false;
  owedBlanks = 0;
  echoing = false;
  termX = screen.x;
  termY = screen.y;
  hiddenSent = false;
}

void LineTouchRow(int y) { rows[y].part = true; }

void LineBeforeWrite(int y, int x1, int x2, const char* text) {
  Row& r = rows[y];
  r.part = true;
  if (outputIsTerminal) return;
  // A change to a cell that has left, or to a line whose end is out.
  const int limit = rows[LineLast(y)].ended ? kColumns : r.sent;
  for (int x = x1; x <= x2 && x <= limit; ++x) {
    const uint8_t now = CharAt(x, y);
    const uint8_t next = text ? static_cast<uint8_t>(text[x - x1]) : ' ';
    if (now != next && !(Blank(now) && Blank(next))) {
      StartAnew(y);
      break;
    }
  }
  if (echoing) {
    if (r.heldFrom == 0) {
      r.heldFrom = static_cast<uint8_t>(x1);
      r.heldTo = static_cast<uint8_t>(x2);
    } else {
      if (x1 < r.heldFrom) r.heldFrom = static_cast<uint8_t>(x1);
      if (x2 > r.heldTo) r.heldTo = static_cast<uint8_t>(x2);
    }
  } else if (r.heldFrom != 0 && x1 <= r.heldFrom && x2 >= r.heldFrom) {
    // Text of the program's own over the start of the echo: it may leave.
    if (x2 >= r.heldTo) {
      r.heldFrom = r.heldTo = 0;
    } else {
      r.heldFrom = static_cast<uint8_t>(x2 + 1);
    }
  }
}

void LineWrapped() {
  if (outputIsTerminal || screen.x1 != 1 || screen.x2 != kColumns) return;
  const int y = screen.y;
  if (y <= screen.y1 || rows[y].cont) return;
  // The row joins the line above it: neither may have left as it was.
  if (LeftAsItWas(y)) StartAnew(y);
  if (rows[y - 1].ended) StartAnew(y - 1);
  rows[y].cont = true;
  rows[y].part = true;
}

void LineCellChanged(int x, int y) {
  rows[y].part = true;
  if (!outputIsTerminal) return;
  MoveTerminalCursor(x, y);
  char glyph[4];
  Send(std::string_view(glyph, static_cast<size_t>(GlyphUtf8(CharAt(x, y), glyph))));
  ++termX;
}

void LineBeforeScroll(int x1, int y1, int x2, int y2) {
  if (outputIsTerminal) return;
  if (x1 != 1 || x2 != kColumns) {
    // A part of the screen moves: its rows no longer show what left of them.
    for (int y = y1; y <= y2; ++y) {
      if (LeftAsItWas(y)) StartAnew(y);
      rows[y].part = true;
    }
    return;
  }
  if (y1 != 1) return;
  Row& top = rows[1];
  if (!started && !top.part && !HasText(1)) return;
  started = true;
  if (y2 >= 2 && rows[2].cont) {
    // The line goes on below: its blanks so far wait for its next text.
    SendUpTo(1, LastText(1));
    owedBlanks += kColumns - top.sent;
  } else {
    SendLine(1, 1, false);
  }
}

void LineAfterScroll(int x1, int y1, int x2, int y2) {
  const bool fullWidth = x1 == 1 && x2 == kColumns;
  if (fullWidth) {
    for (int y = y1; y < y2; ++y) rows[y] = rows[y + 1];
    rows[y2] = Row{};
    // Below the top, the row above a window is not part of its lines.
    if (y1 > 1) rows[y1].cont = false;
  }
  if (!outputIsTerminal) return;
  if (fullWidth && y1 == 1 && y2 == kRows) {
    // The terminal scrolls itself at the next line end.
    --termY;
    return;
  }
  // A part of the screen: only its cells can be sent again.
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) LineCellChanged(x, y);
  }
}

void LineSyncCursor() {
  if (outputIsTerminal) MoveTerminalCursor(screen.x, screen.y);
}

void LineBell() {
  if (outputIsTerminal) Send("\a");
}

void LineCursorTypeChanged() {
  if (!outputIsTerminal) return;
  bool hidden = CursorHidden(screen.cursorType);
  if (hidden == hiddenSent) return;
  hiddenSent = hidden;
  Send(hidden ? "\x1b[?25l" : "\x1b[?25h");
}

void LineEcho(bool on) { echoing = on; }

void LineSendWritten() {
  if (!active || outputIsTerminal) return;
  dos::SignalsHeld hold;
  SendRows(false);
}

void LineFinish() {
  if (!active) return;
  dos::SignalsHeld hold;
  if (outputIsTerminal) {
    if (hiddenSent) {
      Send("\x1b[?25h");
      hiddenSent = false;
    }
    return;
  }
  SendRows(true);
}

}  // namespace con::detail
