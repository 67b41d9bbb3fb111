// Screen regions and framed windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tui {

// 4000 bytes of cells (character, attribute) in row order, then X1, Y1, X2, Y2.
using RegionBuffer = std::array<uint8_t, 4004>;

inline constexpr uint16_t kColorSegment = 0xB800;
inline constexpr uint16_t kMonoSegment = 0xB000;
extern uint16_t videoSegment;  // kColorSegment at start
extern bool titleCloseBox;     // false

void DetectVideoSegment();
void SetColors(int16_t fg, int16_t bg);
void SaveRegion(RegionBuffer& buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void RestoreRegion(const RegionBuffer& buffer);
void OpenWindow(RegionBuffer& buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fg, int16_t bg,
                int16_t style, const std::string& title, bool shadow);
void DrawFrame(int16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title, int16_t fg,
               int16_t bg, bool shadow);

// Direct access to the cells of the video memory at absolute screen positions
// (1-based column and row). A position is turned into its place in the video
// memory as the adapter does it (column 81 is the first cell of the next row);
// places outside the 80 x 25 cells are left alone.
inline constexpr uint8_t kShadowAttribute = 0x08;
void SetCellAttribute(int column, int row, uint8_t attribute);

}  // namespace tui
