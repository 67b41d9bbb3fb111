// A small program on the console for the end-to-end tests.
//
//   contest full DIR   full screen: a fixed picture, then every key code read
//                      is shown on row 3 after a counter "#N:"; the screen's
//                      rows go to DIR/screen.txt after each key; q ends.
//   contest lines DIR  lines: "ready", then each key code on a line; q ends.
//   contest print DIR  lines: "working", then a long wait outside the console.
//   contest busy DIR   full screen: a counter written for a long time without
//                      any key read or delay, as a copy with a progress bar.
//
// In full screen the key c runs a child on the terminal, as the installer
// runs its archives: it prints a line and saves its terminal modes in
// DIR/child-modes.
//
// Both write their process id to DIR/pid first.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dosapi/console.h"

namespace {

std::string dir;

void SaveScreen() {
  std::string text;
  for (int row = 1; row <= con::kRows; ++row) {
    std::string line;
    for (uint8_t c : con::testing::RowText(row)) con::AppendGlyph(line, c);
    text += line + "\n";
  }
  std::string tmp = dir + "/screen.tmp";
  std::ofstream(tmp) << text;
  std::rename(tmp.c_str(), (dir + "/screen.txt").c_str());
}

void DrawPicture() {
  con::SetTextAttribute(0x1F);
  con::ClearWindow();
  con::SetWindow(1, 1, 80, 1);
  con::SetForeground(15);
  con::SetBackground(3);
  con::ClearWindow();
  con::WriteText(" Console test \xB3 \xC9\xCD\xBB \x01 caf\x82");
  con::SetWindow(1, 1, 80, 25);
  con::MoveCursor(2, 2);
  con::WriteText("video mode " + std::to_string(con::VideoMode()));
  con::MoveCursor(70, 25);
  con::SetForeground(16 + 14);
  con::SetBackground(4);
  con::WriteText("blink");
  con::SetCursorType(0x0607);
}

int Full() {
  con::Start(con::Mode::kFullScreen);
  con::SetEndOfInputKey(0x1B);
  DrawPicture();
  std::string codes;
  for (int n = 0;; ++n) {
    con::SetTextAttribute(0x1F);
    con::MoveCursor(1, 3);
    con::ClearToEndOfLine();
    con::WriteText("#" + std::to_string(n) + ": " + codes);
    con::MoveCursor(1, 4);
    SaveScreen();
    int k = con::ReadKey();
    if (k == 'q') break;
    if (k == 'c') {
      con::ReleaseTerminal();
      std::string child = "echo CHILD OUTPUT; stty -a > " + dir + "/child-modes";
      if (std::system(child.c_str()) != 0) return 3;
      con::RetakeTerminal();
    }
    codes += std::to_string(k) + " ";
    if (codes.size() > 60) codes = codes.substr(codes.size() - 60);
  }
  con::Stop();
  return 0;
}

int Lines() {
  con::Start(con::Mode::kLines);
  con::PrintLine("ready");
  for (int n = 1;; ++n) {
    int k = con::ReadKey();
    if (k == 'q' || k == con::kEndOfInput) break;
    con::PrintLine("key " + std::to_string(n) + ": " + std::to_string(k));
  }
  con::PrintLine("bye");
  con::Stop();
  return 0;
}

int Working() {
  con::Start(con::Mode::kLines);
  con::PrintLine("working");
  sleep(30);
  con::Stop();
  return 0;
}

int Busy() {
  con::Start(con::Mode::kFullScreen);
  for (int i = 0; i < 3000; ++i) {
    con::MoveCursor(1, 5);
    con::WriteText("step " + std::to_string(i));
    usleep(10000);
  }
  con::Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contest full|lines DIR\n");
    return 2;
  }
  dir = argv[2];
  std::ofstream(dir + "/pid") << getpid() << "\n";
  std::string mode = argv[1];
  if (mode == "full") return Full();
  if (mode == "lines") return Lines();
  if (mode == "print") return Working();
  if (mode == "busy") return Busy();
  return 2;
}
