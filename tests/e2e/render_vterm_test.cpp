// The full-screen renderer's output fed to a terminal emulator: after every
// frame, each of the emulator's cells must show the screen's glyph, colours
// and blink, and its cursor the screen's cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "dosapi/console.h"

#ifdef CORV_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

#ifdef CORV_HAVE_VTERM

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  int cursorShape = 0;
  bool altScreen = false;
};

int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  Emulator* e = static_cast<Emulator*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) e->cursorVisible = val->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) e->cursorShape = val->number;
  if (prop == VTERM_PROP_ALTSCREEN) e->altScreen = val->boolean;
  return 1;
}

class RendererInEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.vt = vterm_new(con::kRows, con::kColumns);
    vterm_set_utf8(emu_.vt, 1);
    emu_.screen = vterm_obtain_screen(emu_.vt);
    vterm_screen_enable_altscreen(emu_.screen, 1);
    callbacks_ = {};
    callbacks_.settermprop = OnTermProp;
    vterm_screen_set_callbacks(emu_.screen, &callbacks_, &emu_);
    vterm_screen_reset(emu_.screen, 1);
    con::testing::Reset(con::Mode::kFullScreen, 3, true);
  }
  void TearDown() override { vterm_free(emu_.vt); }

  // Draws pending changes and hands the bytes to the emulator.
  void Frame() {
    con::Flush();
    std::string out = con::testing::TakeOutput();
    lastFrameBytes_ = out.size();
    vterm_input_write(emu_.vt, out.data(), out.size());
  }

  // Every cell and the cursor, as the emulator shows them.
  void ExpectSame(const std::string& step) {
    const uint8_t* v = con::VideoMemory();
    int mismatches = 0;
    for (int row = 0; row < con::kRows && mismatches < 5; ++row) {
      for (int col = 0; col < con::kColumns && mismatches < 5; ++col) {
        uint8_t ch = v[row * 160 + col * 2];
        uint8_t a = v[row * 160 + col * 2 + 1];
        VTermScreenCell cell;
        vterm_screen_get_cell(emu_.screen, VTermPos{row, col}, &cell);
        uint32_t glyph = cell.chars[0] == 0 ? 0x20 : cell.chars[0];
        int f = a & 15;
        int wantFg = f < 8 ? kAnsi[f] : 8 + kAnsi[f & 7];
        int wantBg = kAnsi[(a >> 4) & 7];
        int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
        int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
        bool blink = cell.attrs.blink != 0;
        if (glyph != con::Cp437ToUnicode(ch) || fg != wantFg || bg != wantBg || blink != ((a & 0x80) != 0)) {
          ++mismatches;
          ADD_FAILURE() << step << ": cell " << col + 1 << "," << row + 1 << " shows U+" << std::hex << glyph << " fg "
                        << std::dec << fg << " bg " << bg << " blink " << blink << ", screen has byte " << int(ch)
                        << " attribute " << int(a);
        }
      }
    }
    uint16_t type = con::CursorType();
    bool hidden = (type & 0x2000) != 0;
    EXPECT_EQ(emu_.cursorVisible, !hidden) << step;
    if (!hidden) {
      VTermPos pos;
      vterm_state_get_cursorpos(vterm_obtain_state(emu_.vt), &pos);
      int x1, y1, x2, y2;
      con::GetWindow(x1, y1, x2, y2);
      EXPECT_EQ(pos.col + 1, x1 + con::CursorColumn() - 1) << step;
      EXPECT_EQ(pos.row + 1, y1 + con::CursorRow() - 1) << step;
      int lines = (type & 0x1F) - ((type >> 8) & 0x1F) + 1;
      EXPECT_EQ(emu_.cursorShape, lines <= 2 ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK) << step;
    }
  }

  Emulator emu_;
  VTermScreenCallbacks callbacks_;
  size_t lastFrameBytes_ = 0;
};

TEST_F(RendererInEmulator, FramesAfterASeriesOfChanges) {
  Frame();
  EXPECT_TRUE(emu_.altScreen);
  ExpectSame("start");

  // Every glyph of the code page in every colour pair and blink.
  uint8_t* v = con::VideoMemory();
  for (size_t i = 0; i < size_t{con::kColumns} * con::kRows; ++i) {
    v[i * 2] = static_cast<uint8_t>(i & 0xFF);
    v[i * 2 + 1] = static_cast<uint8_t>((i * 7) & 0xFF);
  }
  Frame();
  ExpectSame("all glyphs and attributes");

  // A framed window through the console, as the installer draws one.
  con::SetCursorType(0x0407);
  con::SetWindow(20, 5, 60, 12);
  con::SetForeground(15);
  con::SetBackground(1);
  con::ClearWindow();
  con::WriteText(
      "\xC9\xCD\xCD\xBB Corvaline "
      "\x10\x11");
  con::SetForeground(16 + 14);
  con::WriteText(" blinking");
  con::MoveCursor(5, 3);
  Frame();
  ExpectSame("window");

  // Random small changes: single cells, short runs, gaps, the last cell.
  std::mt19937 rng(12345);
  const uint16_t shapes[] = {0x0607, 0x0407, 0x2000, 0x0C0D, 0x080D, 0x0007};
  for (int step = 0; step < 60; ++step) {
    int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      const size_t cells = size_t{con::kColumns} * con::kRows;
      size_t cell = rng() % cells;
      size_t run = 1 + rng() % 6;
      for (size_t r = 0; r < run && cell + r < cells; ++r) {
        v[(cell + r) * 2] = static_cast<uint8_t>(rng());
        if (rng() % 3 == 0) v[(cell + r) * 2 + 1] = static_cast<uint8_t>(rng());
      }
    }
    v[(size_t{con::kColumns} * con::kRows - 1) * 2] = static_cast<uint8_t>('A' + step % 26);
    con::SetCursorType(shapes[rng() % 6]);
    con::SetWindow(1, 1, 80, 25);
    con::MoveCursor(1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25));
    Frame();
    ExpectSame("random step " + std::to_string(step));
  }
}

TEST_F(RendererInEmulator, OnlyChangesAreSent) {
  Frame();
  size_t first = lastFrameBytes_;
  Frame();
  EXPECT_EQ(lastFrameBytes_, 0u);  // nothing changed, nothing sent
  con::MoveCursor(40, 12);
  con::WriteChar('x');
  Frame();
  ExpectSame("one cell");
  // One cell and a cursor move are a few dozen bytes, not a screen.
  EXPECT_LT(lastFrameBytes_, 40u);
  EXPECT_GT(first, 2000u);
  // Scrolling the whole screen changes every row: it must still come out right.
  con::SetWindow(1, 1, 80, 25);
  for (int i = 0; i < 30; ++i) con::WriteText("row " + std::to_string(i) + "\r\n");
  Frame();
  ExpectSame("scrolled");
}

TEST_F(RendererInEmulator, InvisibleCursorStaysHidden) {
  con::SetCursorType(0x2000);
  con::WriteText("hidden");
  Frame();
  ExpectSame("hidden");
  EXPECT_FALSE(emu_.cursorVisible);
  con::WriteText(" still");
  Frame();
  EXPECT_FALSE(emu_.cursorVisible);
  con::SetCursorType(0x0607);
  Frame();
  ExpectSame("shown");
}

#endif

}  // namespace
