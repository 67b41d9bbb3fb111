// The PC text console on a host terminal: an 80 x 25 screen of cells
// (code page 437 character + attribute) that programs may read and write
// directly, the BIOS console on top of it (window, cursor, attribute,
// teletype writing with wrap and scroll), the cursor shape, delays and the
// keyboard as DOS key codes.
//
// Two ways of showing it:
//  - full screen (the installer): the cells are drawn on the terminal's
//    alternate screen by differences whenever the program waits for a key
//    or for time, and at the end (and, while it writes through the
//    console, at most every 20 ms, so that a progress bar moves);
//  - lines (the mover): text goes out as it is written. On a terminal the
//    cursor moves are sent as relative moves, and the terminal wraps long
//    lines as a screen does. Elsewhere (a file, a pipe) the screen is the
//    model of the lines written: a line is never wrapped or cut at 80
//    columns, cursor moves rewrite it in place, and it leaves for standard
//    output (trailing blanks trimmed) once it has scrolled off the top.
//    Every line written, and the open line as far as it stands, is out
//    before a key is read, a program is started and at every end, a fatal
//    signal included; nothing that has left is ever taken back.
//
// Positions are 1-based columns (1-80) and rows (1-25). Attributes are
// background * 16 + foreground, + 128 for blinking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace con {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kVideoBytes = kColumns * kRows * 2;

enum class Mode : uint8_t { kLines, kFullScreen };

// Takes the terminal (when there is one) for the given way of showing and
// installs the handlers that give it back on every end. Video mode 7 when
// DOS_VIDEO=mono, else 3. Full screen on a terminal smaller than 80 x 25
// (at the start or later) shows a clear message in place of the picture,
// and the picture once the terminal is enlarged; keys are read meanwhile.
void Start(Mode mode);
// Draws what is pending and gives the terminal back. Idempotent; also run
// at exit and from the signal handlers.
void Stop();
// Draws what is pending (full screen) or sends every line written and the
// open line as far as it stands (lines).
void Flush();

// Around a child program that shares the terminal: ReleaseTerminal gives
// the terminal its modes of before the start (a full-screen picture stays
// where it is); RetakeTerminal takes it again and draws the whole picture
// anew at the next flush, over whatever the child wrote.
void ReleaseTerminal();
void RetakeTerminal();

// Full screen: the program gives the user's screen back and goes on in
// lines. The terminal leaves the alternate screen and gets its modes back;
// the screen is blank, the window the whole screen, the cursor at (1, 1);
// what is written from here on goes out as lines do, so that it stays on
// the terminal's main screen (or goes to standard output off a terminal)
// after the program has ended. Nothing happens in lines.
void LeaveFullScreen();

// ---- Video memory -------------------------------------------------------

// Page 0: 25 rows of 80 cells, cell (c, r) at (r - 1) * 160 + (c - 1) * 2,
// character byte first. Direct writes are drawn at the next flush.
uint8_t* VideoMemory();
int VideoMode();  // 3 colour, 7 monochrome

// ---- BIOS console ------------------------------------------------------

// Ignored when x1 > x2, y1 > y2 or the rectangle leaves the screen;
// otherwise the window changes and the cursor goes to its top-left cell.
void SetWindow(int x1, int y1, int x2, int y2);
void GetWindow(int& x1, int& y1, int& x2, int& y2);
// Window-relative; ignored outside the window.
void MoveCursor(int column, int row);
int CursorColumn();  // window-relative
int CursorRow();     // window-relative

// Above 15: blink on with colour v mod 16; else blink off.
void SetForeground(int v);
void SetBackground(int v);  // v mod 8
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attribute);

void ClearWindow();       // blanks in the text attribute, cursor to top-left
void ClearToEndOfLine();  // from the cursor to the window's right edge

// Teletype writing at the cursor in the text attribute: wraps at the
// window's right edge, scrolls the window past its bottom; 7 bell, 8 one
// column left (not past the left edge, nothing erased), 10 one row down,
// 13 to the window's first column.
void WriteChar(uint8_t c);
void WriteText(std::string_view text);

// The mover's printing: WriteText, and WriteText followed by a line end
// (carriage return and line feed).
void Print(std::string_view text);
void PrintLine(std::string_view text = {});
// Print for the echo of a typed key, which Backspace may still erase. Off
// a terminal the echo stays back while its line is open and leaves with
// the line's end (or at the program's end), so that what left is never
// erased; the rest of the open line still leaves before each key read.
void Echo(std::string_view text);

// Cursor shape as video BIOS function 01h takes it: first scan line in the
// high byte, last in the low byte; 2000h hides the cursor.
void SetCursorType(uint16_t cx);
uint16_t CursorType();

// ---- Time and keys -----------------------------------------------------

void Delay(unsigned milliseconds);

inline constexpr int kEndOfInput = -1;

// Waits for a key. A character key gives its code; an extended key gives 0
// and then, at the next read, its scan code. At the end of the input it
// gives the end-of-input key (kEndOfInput unless set).
int ReadKey();
// True when a key is waiting (a pending scan code counts); never waits.
bool KeyPressed();
// What ReadKey gives once the input has ended (the installer: Esc).
void SetEndOfInputKey(int code);

// Full screen: Ctrl+C is Ctrl-Break, at the terminal through its interrupt
// (so the keys typed ahead are never read early: they wait in the terminal
// for whichever program reads next, as in the BIOS's buffer), elsewhere as
// the byte read. At the next key read or console write, pending keys are
// dropped, the screen is given back (LeaveFullScreen), "^C" and a line end
// are written after it, and the handler runs (the default ends the program
// with code 255).
using BreakHandler = void (*)();
void SetBreakHandler(BreakHandler handler);

// ---- Code page 437 ------------------------------------------------------

// The glyph of a screen byte as the terminal shows it (0 and 32 are
// blanks, 1-31 and 127 the PC's symbols, not control codes).
char32_t Cp437ToUnicode(uint8_t c);
// Appends the glyph of a screen byte as UTF-8.
void AppendGlyph(std::string& out, uint8_t c);

// ---- Test seams ----------------------------------------------------------

namespace testing {
// Starts afresh without a terminal: a blank screen in attribute 07h, the
// whole screen as window, cursor at (1, 1) (lines: at (1, 25), as after
// scrolling), no keys, the virtual clock at 0, output collected in memory
// instead of standard output. `terminal` makes the output behave as on a
// terminal (escape sequences) for the renderer's tests.
void Reset(Mode mode, int videoMode = 3, bool terminal = false);
// Keys as the terminal would send them (decoded as from a terminal; a
// line feed is Enter); the end of this text is the end of the input.
// Esc followed by "[" or "O" starts a key sequence ("\x1b[A" is Up); Esc
// followed by anything else is the Esc key and then that key ("\x1bY" is
// Esc, then Y). Keys are read one at a time, as a program asks for them:
// a Ctrl+C (full screen) acts at the read that reaches it.
void SetInput(std::string_view bytes);
// The output collected since the last call; for lines off a terminal the
// lines not yet out are sent first, as at the end of the program (a line
// sent so leaves again, as a new line, only if it is changed).
std::string TakeOutput();
// What has been written out since the last call, without sending anything
// first: shows what a program's reader has seen at this moment.
std::string TakeSent();
// Milliseconds passed on the virtual clock.
uint64_t Now();
// The text of one screen row (80 characters, code page 437).
std::string RowText(int row);
}  // namespace testing

}  // namespace con
