#include "tui/region.h"

#include <algorithm>

#include "dosapi/console.h"

namespace tui {

uint16_t videoSegment = kColorSegment;
bool titleCloseBox = false;

namespace {

constexpr int kMonochromeMode = 7;
constexpr size_t kCellBytes = 4000;
constexpr size_t kX1 = 4000, kY1 = 4001, kX2 = 4002, kY2 = 4003;

// The byte offset of a cell in the video memory, or -1 when the position
// lies outside it. Keeps every direct access inside the 4000 bytes even for
// rectangles that callers let run off the screen.
int CellOffset(int column, int row) {
  const int offset = (row - 1) * con::kColumns * 2 + (column - 1) * 2;
  if (offset < 0 || offset + 1 >= con::kVideoBytes) return -1;
  return offset;
}

struct Frame {
  uint8_t tl, tr, bl, br, v, h;
};

Frame FrameFor(int16_t style) {
  switch (style) {
    case 1:
      return {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4};
    case 2:
      return {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD};
    case 3:
      return {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0};
    case 4:
      return {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1};
    case 5:
      return {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2};
    case 6:
      return {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    case 7:
      return {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4};
    case 8:
      return {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD};
    default:
      return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
  }
}

constexpr uint8_t kTitleLeft = 0xB5;
constexpr uint8_t kTitleRight = 0xC6;
constexpr uint8_t kCloseMark = 0xFE;

void PutAt(int column, int row, uint8_t c) {
  con::MoveCursor(column, row);
  con::WriteChar(c);
}

void PutRun(uint8_t c, int count) {
  for (int i = 0; i < count; ++i) con::WriteChar(c);
}

// Colour numbers arrive as 16-bit values of which only the low byte counts.
int LowByte(int16_t v) { return static_cast<uint8_t>(v); }

// Walks the rectangle stored in the buffer, from the stored bytes so that a
// restore retraces the save exactly, and copies each cell one way or the
// other: into `saveInto` (the buffer's own bytes) when given, else back to
// the screen. Cells off the screen read as zeros and are not written; the
// walk stops once the buffer's 2000 cells are used.
void CopyCells(const RegionBuffer& buffer, uint8_t* saveInto) {
  uint8_t* video = con::VideoMemory();
  size_t next = 0;
  for (int row = buffer[kY1]; row <= buffer[kY2]; ++row) {
    for (int column = buffer[kX1]; column <= buffer[kX2]; ++column) {
      if (next + 1 >= kCellBytes) return;
      const int offset = CellOffset(column, row);
      if (saveInto) {
        saveInto[next] = offset >= 0 ? video[offset] : 0;
        saveInto[next + 1] = offset >= 0 ? video[offset + 1] : 0;
      } else if (offset >= 0) {
        video[offset] = buffer[next];
        video[offset + 1] = buffer[next + 1];
      }
      next += 2;
    }
  }
}

}  // namespace

void DetectVideoSegment() { videoSegment = con::VideoMode() == kMonochromeMode ? kMonoSegment : kColorSegment; }

void SetCellAttribute(int column, int row, uint8_t attribute) {
  const int offset = CellOffset(column, row);
  if (offset >= 0) con::VideoMemory()[offset + 1] = attribute;
}

void SetColors(int16_t fg, int16_t bg) {
  con::SetForeground(LowByte(fg));
  con::SetBackground(LowByte(bg));
}

void SaveRegion(RegionBuffer& buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  DetectVideoSegment();
  buffer[kX1] = static_cast<uint8_t>(x1);
  buffer[kY1] = static_cast<uint8_t>(y1);
  buffer[kX2] = static_cast<uint8_t>(x2);
  buffer[kY2] = static_cast<uint8_t>(y2);
  CopyCells(buffer, buffer.data());
}

void RestoreRegion(const RegionBuffer& buffer) {
  DetectVideoSegment();
  con::SetWindow(1, 1, con::kColumns, con::kRows);
  SetColors(14, 0);
  CopyCells(buffer, nullptr);
}

void OpenWindow(RegionBuffer& buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fg, int16_t bg,
                int16_t style, const std::string& title, bool shadow) {
  // One column and one row more, so that the shadow's cells come back too.
  SaveRegion(buffer, x1, y1, static_cast<int16_t>(x2 + 1), static_cast<int16_t>(y2 + 1));
  con::SetWindow(x1, y1, x2, y2);
  SetColors(fg, bg);
  con::ClearWindow();
  DrawFrame(style, x1, y1, x2, y2, title, fg, bg, shadow);
}

void DrawFrame(int16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title, int16_t fg,
               int16_t bg, bool shadow) {
  DetectVideoSegment();
  con::SetWindow(1, 1, con::kColumns, con::kRows);
  con::SetBackground(LowByte(bg));
  const Frame f = FrameFor(style);

  con::SetForeground(LowByte(fg));
  PutAt(x1, y1, f.tl);
  PutAt(x2, y1, f.tr);
  PutAt(x1, y2, f.bl);
  PutAt(x2, y2, f.br);
  if (shadow) SetCellAttribute(x2 + 1, y2, kShadowAttribute);

  const int length = static_cast<int>(title.size());
  PutAt(x1 + 1, y1, f.h);
  // The title's place stays open for a title; without one the edge is
  // whole, and on a frame too narrow for that place it stops short of the
  // top-right corner instead of running over it.
  if (title.empty()) PutRun(f.h, std::min(x1 + 5, x2 - 1) - (x1 + 2) + 1);
  con::MoveCursor(x1 + 6 + length, y1);
  PutRun(f.h, x2 - 1 - (x1 + 6 + length) + 1);

  con::MoveCursor(x1 + 1, y2);
  PutRun(f.h, x2 - x1 - 1);

  for (int row = y1 + 1; row <= y2 - 1; ++row) PutAt(x1, row, f.v);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PutAt(x2, row, f.v);
    if (shadow) SetCellAttribute(x2 + 1, row, kShadowAttribute);
  }

  con::MoveCursor(x1 + 1, y2 + 1);
  if (shadow) {
    for (int column = x1 + 1; column <= x2 + 1; ++column) {
      SetCellAttribute(column, y2 + 1, kShadowAttribute);
    }
  }

  if (!title.empty()) {
    con::MoveCursor(x1 + 2, y1);
    if (titleCloseBox) {
      SetColors(fg, bg);
      con::WriteChar(kTitleLeft);
      SetColors(15, 0);
      con::WriteChar(kCloseMark);
      SetColors(fg, bg);
      con::WriteChar(kTitleRight);
      con::MoveCursor(x1 + 6, y1);
    }
    con::SetForeground(LowByte(fg));
    con::WriteChar(kTitleLeft);
    SetColors(14, 1);
    con::WriteChar(' ');
    con::WriteText(title);
    con::WriteChar(' ');
    SetColors(fg, bg);
    con::WriteChar(kTitleRight);
    con::WriteChar(f.h);
  }

  if (style > 0) {
    con::SetWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  } else {
    con::SetWindow(x1, y1, x2, y2);
  }
}

}  // namespace tui
