/*
 * Paints the installer's screens through the console's shared window, cursor and colours, which
 * each painting function sets before it writes its text. RestoreScreen needs SavedScreen and
 * SavedCursor filled before DrawStartScreen paints over the user's screen.
 */
#include "installer/screen.h"

#include "dosapi/console.h"
#include "installer/state.h"
#include "tui/adapter.h"
#include "tui/box.h"
#include "tui/region.h"

namespace installer {

namespace {

constexpr uint8_t kBackgroundChar = 0xB0;  // ░
constexpr int kBackgroundRows = 24;
constexpr int kBackgroundColumns = 79;

}  // namespace

void DrawStartScreen() {
  con::ClearWindow();
  tui::SetColors(7, 0);
  const std::string row = std::string(kBackgroundColumns, static_cast<char>(kBackgroundChar)) + "\r\n";
  for (int i = 0; i < kBackgroundRows; ++i) con::WriteText(row);
  tui::DrawBox(1, 1, 78, 4, 1, 3, 0, 11, "");
  tui::MoveCursor(3, 2);
  tui::SetColors(15, 3);
  con::WriteText("Corvaline - Installation Program v" + InstallerVersion);
}

void ShowStatus(const std::string& text) {
  // Row 25 lies outside the window an earlier call left, so the full window comes back first.
  con::SetWindow(1, 1, con::kColumns, con::kRows);
  tui::MoveCursor(1, 25);
  tui::SetColors(14, 0);
  con::ClearToEndOfLine();
  con::WriteText(text);
  con::SetWindow(1, 1, con::kColumns, 24);
}

void RestoreScreen() {
  tui::RestoreRegion(SavedScreen);
  tui::MoveCursor(SavedCursor.column, SavedCursor.row);
  tui::ShowCursor(true);
}

void OpenProgressWindow(const std::string& caption, const std::string& text) {
  // A 23-character text gives half 11 and columns 27 to 53, one blank on either side inside the
  // frame.
  const int half = static_cast<int>(text.size() / 2);
  tui::OpenWindow(ProgressRegion, static_cast<int16_t>(38 - half), 20, static_cast<int16_t>(half + 42), 22, 3, 0, 8,
                  caption, true);
  tui::SetColors(15, 0);
  tui::MoveCursor(2, 1);
  con::WriteText(text);
}

}  // namespace installer
