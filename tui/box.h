// Boxes and colour codes ("%" + three digits + "%").
#pragma once

#include <cstdint>
#include <string>

namespace tui {

extern uint8_t colorCodeBackground;  // 255

// Both corners belong to the box; the shadow takes one more column and row.
void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style, int16_t bg, int16_t fg, int16_t fgLit,
             const std::string& title);
void WriteColored(const std::string& text);
int16_t VisibleLength(const std::string& text);
// Pads or cuts to `width` visible characters; zero or less gives an empty string when nothing is
// visible beyond it.
std::string FitToWidth(const std::string& text, int16_t width);
int32_t ParseLong(const std::string& text);

}  // namespace tui
