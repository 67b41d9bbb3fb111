/*
 * Lets the user edit a default path in a small window: fills the shared edit settings, has
 * InputField change the text in place, then closes the window before the result is judged.
 */
#include "installer/askdir.h"

#include <string>

#include "dosapi/console.h"
#include "installer/runend.h"
#include "installer/screen.h"
#include "installer/state.h"
#include "tui/adapter.h"
#include "tui/editor.h"
#include "tui/region.h"

namespace installer {

namespace {
constexpr uint8_t kFieldLength = 50;
}

void AskInstallDir() {
  tui::RegionBuffer window;
  tui::OpenWindow(window, 5, 11, 75, 13, 3, 0, 8, "", true);
  tui::MoveCursor(2, 1);
  tui::SetColors(7, 0);
  con::WriteText("Install To     : ");
  tui::MoveCursor(19, 1);
  std::string field = "C:\\CORV\\";

  tui::EditSettings& e = tui::editSettings;
  e.editFg = 15;
  e.editBg = 1;
  e.exitFg = 3;
  e.exitBg = 0;
  e.upperCase = true;
  e.numericOnly = false;
  e.cursorAtEnd = true;
  e.appendBackslash = true;
  e.insertMode = true;
  e.clearOnFirstKey = true;
  e.escGivesEmpty = true;
  tui::InputField(field, kFieldLength);
  // The settings outlive this call, so these four flags are cleared for later fields; the colours,
  // upperCase and escGivesEmpty keep the values set here.
  e.appendBackslash = false;
  e.cursorAtEnd = false;
  e.insertMode = false;
  e.clearOnFirstKey = false;
  tui::RestoreRegion(window);

  if (field.empty()) {
    RestoreScreen();
    EndRun();
  }
  InstallDir = field;
}

}  // namespace installer
