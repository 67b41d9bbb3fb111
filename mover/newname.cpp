#include "mover/newname.h"

#include <string>

#include "dosapi/console.h"

namespace mover {
namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr uint16_t kCursorShown = 0x0607;
constexpr uint16_t kCursorHidden = 0x2000;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

void StartEntry(int16_t startColumn) {
  con::MoveCursor(startColumn, con::CursorRow());
  con::SetCursorType(kCursorShown);
}

// After an empty entry: Rename again, Skip or Quit. Returns 'R', 'S' or
// 'Q'; the end of the input counts as Quit, which changes nothing.
int AskRenameSkipQuit() {
  for (;;) {
    con::Print("[R]ename,[S]kip File, or [Q]uit : ");
    int key = con::ReadKey();
    if (key == 0) {
      // An extended key is one key, whatever its scan code.
      key = con::ReadKey() == con::kEndOfInput ? con::kEndOfInput : 0;
    }
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    switch (key) {
      case 'R':
        con::PrintLine("Rename");
        return 'R';
      case 'S':
        con::PrintLine("Skip");
        return 'S';
      case 'Q':
      case con::kEndOfInput:
        con::PrintLine("Quit");
        return 'Q';
      default:
        con::PrintLine();
        break;
    }
  }
}

}  // namespace

void EnterNewName(std::string& name, int16_t maxLength, int16_t startColumn, int16_t& renameResult) {
  const std::string present = name;
  std::string typed;
  int16_t count = 0;
  StartEntry(startColumn);
  for (;;) {
    const int key = con::ReadKey();
    if (key == con::kEndOfInput) {
      // Nobody is left to type: as Quit, the file stays as it is.
      con::PrintLine();
      name = present;
      renameResult = 2;
      break;
    }
    if (key == kBackspace) {
      if (!typed.empty()) {
        const int row = con::CursorRow();
        con::MoveCursor(con::CursorColumn() - 1, row);
        con::Print(" ");
        con::MoveCursor(con::CursorColumn() - 1, row);
        typed.pop_back();
        --count;
      }
      continue;
    }
    if (key == kEnter) {
      if (count == 0) {
        name = present;
        const int answer = AskRenameSkipQuit();
        if (answer == 'R') {
          con::PrintLine();
          con::Print("Enter New Name: ");
          StartEntry(startColumn);
          typed.clear();
          count = 0;
          continue;
        }
        renameResult = answer == 'S' ? 1 : 2;
        break;
      }
      for (char& c : typed) c = Upper(c);
      name = typed;
      break;
    }
    if (count < maxLength) {
      ++count;
      const char c = static_cast<char>(key);
      typed += c;
      con::Echo(std::string(1, Upper(c)));
    }
  }
  con::SetCursorType(kCursorHidden);
}

}  // namespace mover
