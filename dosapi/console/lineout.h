// Line output: the screen as the model of what the mover has printed.
// On a terminal every change goes out at once, the cursor moved relatively;
// elsewhere each row leaves, trimmed of trailing blanks, once it has
// scrolled off the top or the program ends.
#pragma once

namespace con::detail {

// Fresh start: no row written yet, the terminal's cursor where the model's is.
void LineReset();
// Teletype writing touched the cursor's row (it is now part of the output).
void LineTouchRow(int y);
// A cell changed by the console's writing.
void LineCellChanged(int x, int y);
// The window is about to scroll up one row, and has scrolled.
void LineBeforeScroll(int x1, int y1, int x2, int y2);
void LineAfterScroll(int x1, int y1, int x2, int y2);
// Brings the terminal's cursor to the model's cursor.
void LineSyncCursor();
void LineBell();
// The cursor was hidden or shown.
void LineCursorTypeChanged();
// The end of the output: the rows that have not left yet leave now.
void LineFinish();

}  // namespace con::detail
