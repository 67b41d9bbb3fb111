// The full-screen renderer: draws the screen's cells on the terminal by
// differences from what it drew before.
#pragma once

#include <string>

namespace con::detail {

// The terminal's picture is unknown (start, resize, resume): the next frame
// draws every cell.
void RenderInvalidate();
// The escape sequences that bring the terminal to the screen's cells and
// cursor; empty when nothing changed.
std::string RenderFrame();
// The Linux console sets cursor shapes its own way (and has them exact:
// a lower half for the insert shapes).
void RenderForLinuxConsole(bool on);
// The bell goes out with the next frame.
void RenderBell();
// What a terminal of this size shows instead of the picture.
std::string RenderTooSmall(int columns, int rows);

}  // namespace con::detail
