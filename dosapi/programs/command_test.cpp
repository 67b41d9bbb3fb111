/*
 * Tests the interpreter's parsing and program search, then starts real programs through
 * RunCommandTail and Exec, and finally checks the command tail, the environment and the multiplex
 * answers. Most started programs are shell scripts that print their arguments and directory and
 * leave with 7, which cannot be mistaken for the interpreter's own failure code 1. COMSPEC and
 * DOS_HOST belong to the whole process, so the tests that change them put the old values back.
 */
#include "dosapi/programs/command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dostest::HostExists;
using dostest::ReadHostFile;
using dostest::TempDrives;
using dostest::WriteHostFile;

TEST(Command, ParsesProgramArgumentsAndRedirection) {
  struct Case {
    const char* tail;
    bool ok;
    const char* program;
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {"/c C:\\SETUP\\TRAVOX \\CORV~1\\*.* C:\\CORV > NUL",
       true,
       "C:\\SETUP\\TRAVOX",
       {"\\CORV~1\\*.*", "C:\\CORV"},
       "NUL"},
      {"/C MAIN.EXE > NUL\r", true, "MAIN.EXE", {}, "NUL"},
      {"/c PROG A B>OUT.TXT", true, "PROG", {"A", "B"}, "OUT.TXT"},
      {"/c PROG >OUT.TXT", true, "PROG", {}, "OUT.TXT"},
      {"/cPROG X", true, "PROG", {"X"}, ""},
      {"/c PROG ; rm -rf / $(x) `y` | z", true, "PROG", {";", "rm", "-rf", "/", "$(x)", "`y`", "|", "z"}, ""},
      {"/c PROG > NUL EXTRA", false, "", {}, ""},
      {"/c PROG >", false, "", {}, ""},
      {"/c", false, "", {}, ""},
      {"PROG", false, "", {}, ""},
      {"", false, "", {}, ""},
  };
  for (const Case& c : cases) {
    dos::Command cmd;
    std::string err;
    ASSERT_EQ(dos::ParseCommand(c.tail, cmd, &err), c.ok) << c.tail;
    // Of a rejected tail only the message is checked; the program, arguments and output in its row
    // are fillers.
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    EXPECT_EQ(cmd.program, c.program) << c.tail;
    EXPECT_EQ(cmd.args, c.args) << c.tail;
    EXPECT_EQ(cmd.output, c.output) << c.tail;
  }
}

// A host program that writes its arguments and working directory.
void WriteEcho(const std::string& hostPath, mode_t mode) {
  // Each argument is followed by '|', so the output shows where one ends and the next begins.
  // Without arguments printf still runs its format once and prints a single '|'.
  WriteHostFile(hostPath, "#!/bin/sh\nprintf '%s|' \"$@\"\npwd\nexit 7\n");
  chmod(hostPath.c_str(), mode);
}

TEST(Command, FindsProgramsByExtensionThenHostName) {
  TempDrives t("C");
  WriteEcho(t.HostPath('C', "travox"), 0755);
  WriteEcho(t.HostPath('C', "TOOL.EXE"), 0755);
  WriteEcho(t.HostPath('C', "tool"), 0755);
  // No .COM or .EXE exists, so the bare name is tried last and matches the lower-case host file.
  EXPECT_EQ(dos::FindProgram("TRAVOX"), t.HostPath('C', "travox"));
  // Both TOOL.EXE and tool are there; the extensions are tried first, so the bare name loses.
  EXPECT_EQ(dos::FindProgram("C:\\TOOL"), t.HostPath('C', "TOOL.EXE"));
  EXPECT_EQ(dos::FindProgram("tool.exe"), t.HostPath('C', "TOOL.EXE"));
  EXPECT_EQ(dos::FindProgram("NONE"), "");
  EXPECT_EQ(dos::FindProgram("NONE.EXE"), "");
}

TEST(Command, RunsTheProgramWithItsOutputRedirected) {
  TempDrives t("C;D");
  dostest::MakeHostDir(t.HostPath('C', "work"));
  WriteEcho(t.HostPath('C', "MAIN.EXE"), 0644);  // no execute permission: its "#!" line runs it
  ASSERT_TRUE(dos::ChangeDir("WORK").ok());
  // The semicolon and "$(c)" have to arrive unchanged as two arguments, and the script's 7 has to
  // come back as the result.
  EXPECT_EQ(dos::RunCommandTail("/c C:\\MAIN.EXE a;b $(c) > D:\\OUT.TXT"), 7);
  // The last part is pwd's: the DOS current directory has to be the child's host directory too.
  EXPECT_EQ(ReadHostFile(t.HostPath('D', "OUT.TXT")), "a;b|$(c)|" + t.HostPath('C', "work") + "\n");
  EXPECT_EQ(dos::RunCommandTail("/c C:\\MAIN.EXE > NUL"), 7);
  EXPECT_EQ(dos::RunCommandTail("/c C:\\NOPE > NUL"), 1);
}

TEST(Exec, RunsDosAndHostPathsAndReportsTheExitCode) {
  TempDrives t("C");
  WriteEcho(t.HostPath('C', "prog"), 0755);
  WriteHostFile(t.HostPath('C', "DATA.BIN"), "not a program");
  // Starts at a value that no program returns, so a code that was never set would show.
  int code = -1;
  ASSERT_TRUE(dos::Exec("C:\\PROG", "/x > D:\\OUT.TXT\r", code).ok());
  EXPECT_EQ(code, 7);
  // A leading '/' marks a host path, which is taken as it is, without going through the drives.
  ASSERT_TRUE(dos::Exec(t.HostPath('C', "prog"), "", code).ok());
  EXPECT_EQ(code, 7);
  EXPECT_EQ(dos::Exec("C:\\NONE.EXE", "", code).code, dos::kFileNotFound);
  EXPECT_EQ(dos::Exec("C:\\NO\\NONE.EXE", "", code).code, dos::kPathNotFound);
  // The file has neither execute permission nor a "#!" line, so there is nothing to run it with.
  EXPECT_TRUE(dos::Exec("C:\\DATA.BIN", "", code).error());
  // The tail is never read by a shell: "> D:\OUT.TXT" were two arguments.
  EXPECT_FALSE(HostExists(t.HostPath('C', "OUT.TXT")));
}

// A Ctrl+C typed while a child runs reaches the whole foreground group; it
// belongs to the child, which starts with the default action, while the
// waiting parent lives on.
TEST(Exec, AnInterruptWhileTheChildRunsIsTheChilds) {
  TempDrives t("C");
  // $PPID is this test process, which has to survive the signal, and $$ is the script itself. The
  // exit 0 is reached only if the script's own interrupt did not end it.
  WriteHostFile(t.HostPath('C', "int.sh"), "#!/bin/sh\nkill -INT $PPID\nkill -INT $$\nexit 0\n");
  int code = -1;
  ASSERT_TRUE(dos::Exec("C:\\INT.SH", "", code).ok());
  // A child ended by a signal reports 128 plus its number, here 130.
  EXPECT_EQ(code, 128 + SIGINT);
}

TEST(Environment, CommandTailAndVariables) {
  char a0[] = "prog", a1[] = "\\CORV~1\\*.*", a2[] = "C:\\CORV";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(dos::CommandTail(3, argv), "\\CORV~1\\*.* C:\\CORV");
  // The program's own name is not part of the tail.
  EXPECT_EQ(dos::CommandTail(1, argv), "");
  setenv("windir", "C:\\WINDOWS", 1);
  unsetenv("WINDIR");
  EXPECT_EQ(dos::GetEnv("windir").value_or(""), "C:\\WINDOWS");
  // Names are matched with their case, unlike on DOS: only the lower-case one is set.
  EXPECT_FALSE(dos::GetEnv("WINDIR").has_value());
  unsetenv("windir");
  const char* old = getenv("COMSPEC");
  // Copied at once, since the pointer from getenv need not stay valid after the variable is
  // changed.
  std::string saved = old ? old : "";
  unsetenv("COMSPEC");
  std::string comspec = dos::GetEnv("COMSPEC").value_or("");
  // Without COMSPEC a default is made up, an absolute host path to doscmd; its directory depends
  // on where the test runs, so only the ends are checked.
  EXPECT_EQ(comspec.substr(comspec.rfind('/') + 1), "doscmd");
  EXPECT_EQ(comspec[0], '/');
  setenv("COMSPEC", "X:\\CMD.EXE", 1);
  EXPECT_EQ(dos::GetEnv("COMSPEC").value_or(""), "X:\\CMD.EXE");
  // Unset and empty are different states, so a variable that was not there is removed again.
  if (old) {
    setenv("COMSPEC", saved.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

// In the version word the major number is the low byte: 3.10 is 0x0A03. The malformed "3.x" also
// loses its valid machine number 1, as one bad field voids the whole answer.
TEST(Multiplex, AnswersFromDosHost) {
  struct Case {
    const char* value;  // nullptr: unset
    uint16_t windows;
    bool switcher;
    uint16_t vm;
  } cases[] = {
      {nullptr, 0, false, 0},
      {"dos", 0, false, 0},
      {"switcher", 0, true, 0},
      {"enhanced:3.10:2", 0x0A03, false, 2},
      {"enhanced:4.0:7", 0x0004, false, 7},
      {"enhanced-80h", 0x0080, false, 0},
      {"enhanced:3.x:1", 0, false, 0},
      {"windows", 0, false, 0},
  };
  const char* old = getenv("DOS_HOST");
  std::string saved = old ? old : "";
  for (const Case& c : cases) {
    if (c.value) {
      setenv("DOS_HOST", c.value, 1);
    } else {
      unsetenv("DOS_HOST");
    }
    EXPECT_EQ(dos::MultiplexWindowsQuery(), c.windows) << (c.value ? c.value : "unset");
    EXPECT_EQ(dos::MultiplexTaskSwitcherQuery(), c.switcher) << (c.value ? c.value : "unset");
    EXPECT_EQ(dos::MultiplexVirtualMachineId(), c.vm) << (c.value ? c.value : "unset");
  }
  if (old) {
    setenv("DOS_HOST", saved.c_str(), 1);
  } else {
    unsetenv("DOS_HOST");
  }
}

}  // namespace
