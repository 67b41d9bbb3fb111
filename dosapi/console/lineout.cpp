#include "dosapi/console/lineout.h"

#include <string>

#include "dosapi/console/cp437.h"
#include "dosapi/console/output.h"
#include "dosapi/console/screen.h"

namespace con::detail {
namespace {

// Off a terminal, each row of the model: not yet part of the output (never
// written: the rows above the first output), part of it and still to be
// sent, or sent already (at a TakeOutput of the tests) and not changed since.
enum RowState : uint8_t { kUnused, kPending, kSent };
RowState rows[kRows + 1];
// Some row has already left, so every later row is part of the output.
bool started = false;

// On a terminal: where its cursor stands, in the model's rows and columns
// (a row may be above the model's top after scrolling); column 81 after a
// write in column 80, whose wrap is still to come.
int termX = 1;
int termY = kRows;
bool hiddenSent = false;

bool HasText(int y) {
  for (int x = 1; x <= kColumns; ++x) {
    uint8_t c = CharAt(x, y);
    if (c != ' ' && c != 0) return true;
  }
  return false;
}

void SendRow(int y) {
  int last = kColumns;
  while (last >= 1 && (CharAt(last, y) == ' ' || CharAt(last, y) == 0)) --last;
  std::string line;
  for (int x = 1; x <= last; ++x) AppendGlyph(line, CharAt(x, y));
  line += '\n';
  Send(line);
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
  for (RowState& r : rows) r = kUnused;
  started = false;
  termX = screen.x;
  termY = screen.y;
  hiddenSent = false;
}

void LineTouchRow(int y) { rows[y] = kPending; }

void LineCellChanged(int x, int y) {
  rows[y] = kPending;
  if (!outputIsTerminal) return;
  MoveTerminalCursor(x, y);
  std::string glyph;
  AppendGlyph(glyph, CharAt(x, y));
  Send(glyph);
  ++termX;
}

void LineBeforeScroll(int x1, int y1, int x2, int /*y2*/) {
  if (outputIsTerminal || x1 != 1 || x2 != kColumns || y1 != 1) return;
  if (rows[1] == kSent) {
    started = true;
  } else if (started || rows[1] == kPending || HasText(1)) {
    SendRow(1);
    started = true;
  }
}

void LineAfterScroll(int x1, int y1, int x2, int y2) {
  bool fullWidth = x1 == 1 && x2 == kColumns;
  if (fullWidth) {
    for (int y = y1; y < y2; ++y) rows[y] = rows[y + 1];
    rows[y2] = kUnused;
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

void LineFinish() {
  if (outputIsTerminal) {
    if (hiddenSent) {
      Send("\x1b[?25h");
      hiddenSent = false;
    }
    return;
  }
  bool part[kRows + 1] = {};
  int last = 0;
  for (int y = 1; y <= kRows; ++y) {
    part[y] = rows[y] == kPending || (rows[y] == kUnused && HasText(y));
    if (part[y]) last = y;
  }
  // The cursor's row is only there for what comes next, unless it holds text.
  if (last == screen.y && !HasText(last)) {
    part[last] = false;
    while (last > 0 && !part[last]) --last;
  }
  if (last == 0) return;
  int first = 1;
  if (!started) {
    while (!part[first]) ++first;
  }
  for (int y = first; y <= last; ++y) {
    if (rows[y] != kSent) SendRow(y);
    rows[y] = kSent;
  }
}

}  // namespace con::detail
