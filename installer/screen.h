// The installer's screen: the start screen, the status line on row 25, the
// progress window of the archive, move and copy steps, and the user's
// screen put back at the end.
#pragma once

#include <string>

namespace installer {

// The start screen over the whole screen: 24 rows of 79 "░" in light grey
// on black (column 80 and row 25 blank), the title box on rows 1 to 4 and
// the title "Corvaline - Installation Program v" + InstallerVersion.
void DrawStartScreen();

// Writes the status line: row 25 cleared and the text in yellow on black,
// no line end; afterwards the text window is rows 1 to 24.
void ShowStatus(const std::string& text);

// Puts the screen saved at start (SavedScreen) and the cursor (SavedCursor)
// back and shows the cursor. Every orderly end calls it.
void RestoreScreen();

// Opens the progress window on rows 20 to 22, centred on the text's length
// L (columns 38 - L div 2 to L div 2 + 42), framed cyan on black with the
// caption as title and a shadow, and writes the text in white on black from
// its second column. ProgressRegion keeps what lies under it; the caller
// closes it with RestoreRegion(ProgressRegion).
void OpenProgressWindow(const std::string& caption, const std::string& text);

}  // namespace installer
