// Line output: the screen as the model of what the program has printed.
// On a terminal every change goes out at once, the cursor moved relatively.
// Elsewhere (a file, a pipe) the model keeps its own lines: a line that the
// teletype wrapped at the right edge goes on in the row below and leaves as
// one line, of any length; cursor moves rewrite a line in place; a line
// leaves, trimmed of trailing blanks, once it scrolls off the top, and
// whatever was written is out before a key is read and at every end. What
// has left is never taken back: text added to an open line that has partly
// left follows what left, and a line changed after it left leaves again as
// a new line.
#pragma once

namespace con::detail {

// Fresh start: no row written yet, the terminal's cursor where the model's is.
void LineReset();
// Teletype writing touched the cursor's row (it is now part of the output).
void LineTouchRow(int y);
// Cells x1..x2 of row y are about to get these characters (nullptr:
// blanks). Off a terminal, a change to what has left starts the line anew.
void LineBeforeWrite(int y, int x1, int x2, const char* text);
// The teletype has just wrapped from the right edge into the cursor's row.
void LineWrapped();
// A cell changed by the console's writing (on a terminal it is sent).
void LineCellChanged(int x, int y);
// The window is about to scroll up one row, and has scrolled.
void LineBeforeScroll(int x1, int y1, int x2, int y2);
void LineAfterScroll(int x1, int y1, int x2, int y2);
// Brings the terminal's cursor to the model's cursor.
void LineSyncCursor();
void LineBell();
// The cursor was hidden or shown.
void LineCursorTypeChanged();
// What is written while this is on is the echo of typed keys, which the
// program may still erase: off a terminal it stays back while its line is
// open and leaves with the line, so that nothing that left is ever erased.
void LineEcho(bool on);
// Off a terminal: every line written leaves, and the open line (the
// cursor's, when it is the last) as far as it stands, without its end and
// without the echo that may still be erased.
void LineSendWritten();
// The end of the output: every line not yet out leaves whole, the open one
// included. Async-signal-safe.
void LineFinish();

}  // namespace con::detail
