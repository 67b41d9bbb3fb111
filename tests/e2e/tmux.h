// A small driver for end-to-end tests in a real terminal: a private tmux
// server (its own socket, no user configuration) with one 80 x 25 pane.
//
//   e2e::Tmux t;
//   if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
//   ASSERT_TRUE(e2e::TmuxStart(t, "mytest", "exec ./prog"));
//   e2e::TmuxKeys(t, {"Up", "Enter"});
//   ASSERT_TRUE(e2e::TmuxWaitFor(t, "READY", 5000));
//   e2e::TmuxStop(t);
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Runs a program (no shell) and waits for it, at most timeoutMs (-1: no
// limit; a program that takes longer is killed). Returns its exit status,
// 128 + the signal if it died of one, -1 if it could not run or was killed.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 10000);

bool HaveTmux();

struct Tmux {
  std::string server;  // the private socket name (tmux -L)
  std::string target;  // the session
};

// Starts a server of its own (the name is made unique for every start) with
// one session of 80 x 25 running `command` through the shell.
bool TmuxStart(Tmux& t, const std::string& name, const std::string& command);
// Ends the server and everything in it. Safe to call twice.
void TmuxStop(Tmux& t);

// Keys by tmux's names (Up, C-Left, F1, Escape, BTab, ...).
bool TmuxKeys(const Tmux& t, const std::vector<std::string>& keys);
// Text typed as it stands (send-keys -l).
bool TmuxText(const Tmux& t, const std::string& text);
// The pane's text, one line per row, trailing blanks trimmed.
std::string TmuxCapture(const Tmux& t);
// A tmux format of the pane, such as "#{alternate_on}" or "#{cursor_x}".
std::string TmuxDisplay(const Tmux& t, const std::string& format);
// Waits until the pane's text matches the extended regular expression;
// `screen` gets the last capture either way.
bool TmuxWaitFor(const Tmux& t, const std::string& regex, int timeoutMs, std::string* screen = nullptr);
// The pane's terminal device, for `stty -F`.
std::string TmuxPaneTty(const Tmux& t);
// The terminal modes of the pane, as `stty -a` prints them.
std::string TmuxPaneModes(const Tmux& t);
// Changes the pane's size.
bool TmuxResize(const Tmux& t, int columns, int rows);
// tmux wait-for: signal a channel, or wait for one (at most timeoutMs).
bool TmuxSignal(const Tmux& t, const std::string& channel);
bool TmuxWaitChannel(const Tmux& t, const std::string& channel, int timeoutMs);

}  // namespace e2e
