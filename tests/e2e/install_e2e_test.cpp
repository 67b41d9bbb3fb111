// The real installer in a real terminal (tmux, 80 x 25) with the real
// travox and doscmd: the start screen, typing, the progress windows, a
// question of the mover answered while it is hidden, the closing lines
// left on the user's screen, Esc and Ctrl+C; and off a terminal. Then the
// sample distribution of build/dist installed from drive A: onto C:, in the
// terminal and with piped keys, also over an earlier installation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/sample.h"
#include "tests/e2e/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string kInstall = std::string(CORV_BUILD_DIR) + "/bin/install";
const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";
using e2e::kClosingLines;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The host names in a directory, sorted, directories with a "/", joined
// by blanks.
std::string Tree(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// Keys as printf's format writes them: a backslash doubled, Enter and Esc
// as escapes.
std::string PrintfKeys(const std::string& keys) {
  std::string out;
  for (const char c : keys) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\x1b') {
      out += "\\033";
    } else {
      out += c;
    }
  }
  return out;
}

// An archive program that writes its files; `before` runs first.
void WriteArchive(const fs::path& p, const std::vector<std::string>& files, const std::string& before = "") {
  std::string script = "#!/bin/sh\n" + before;
  for (const std::string& f : files)
    script.append("printf 'new %s' '").append(f).append("' > '").append(f).append("'\n");
  Write(p, script);
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kInstall.c_str(), X_OK) != 0) GTEST_SKIP() << kInstall << " is not built";
    char tmpl[] = "/tmp/corv-install-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dist_ = root_ / "C" / "SETUP";
    fs::create_directories(dist_);
    WriteArchive(dist_ / "MAIN.DAT", {"CORV.EXE", "SETUP.EXE"});
    WriteArchive(dist_ / "DATA.DAT", {"WORDS.DAT"});
    WriteArchive(dist_ / "DISPLAY.DAT", {"VGA.DRV"});
    WriteArchive(dist_ / "HELP.DAT", {"CORV.HLP"});
    fs::copy_file(kTravox, dist_ / "TRAVOX");
    Write(dist_ / "READ.ME", "read me");
    Write(dist_ / "FILE_ID.DIZ", "corvaline");
    drives_ = "C=" + (root_ / "C").string();
    program_ = kInstall;
  }
  void TearDown() override {
    e2e::TmuxStop(tmux_);
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // The environment of a run: the drives (C: alone, the temporary root, unless
  // a test maps others), COMSPEC left to the doscmd beside the installer.
  std::string Environment() const { return "env -u COMSPEC DOS_DRIVES='" + drives_ + "' "; }

  // The pane shows a line, then runs the installer once `go` is signalled;
  // its exit status goes to a file and `done` is signalled. (The script is
  // in double quotes for the shell that tmux starts: "\$?" is bash's.)
  // `rows`: the pane's height when the installer starts (it needs 25).
  void StartPane(int rows = 25) {
    const std::string script = "trap : INT; cd '" + dist_.string() + "'; echo before the installer; " +
                               "tmux wait-for go; " + Environment() + "'" + program_ + "'; echo \\$? > '" +
                               (root_ / "status").string() + "'; tmux wait-for -S done; sleep 600";
    ASSERT_TRUE(e2e::TmuxStart(tmux_, "install", "bash -c \"" + script + "\""));
    if (rows != 25) {
      ASSERT_TRUE(e2e::TmuxResize(tmux_, 80, rows));
    }
    std::string screen;
    ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "before the installer", 5000, &screen)) << screen;
    before_ = e2e::TmuxPaneModes(tmux_);
    beforeScreen_ = e2e::TmuxCapture(tmux_);
    ASSERT_TRUE(e2e::TmuxSignal(tmux_, "go"));
    if (rows == 25) {
      ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "Install To     : C:.CORV.", 5000, &screen)) << screen;
    }
  }

  // Waits for a question and answers it.
  void Answer(const std::string& question, const std::string& key) {
    std::string screen;
    ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, question, 10000, &screen)) << screen;
    ASSERT_TRUE(e2e::TmuxText(tmux_, key));
  }

  // Runs the installer off a terminal in the distribution with the keys
  // piped (printf's escapes) and the environment given; its exit status,
  // its output in *out.
  int RunPiped(const std::string& keys, std::string* out, const std::string& environment = "") {
    const std::string command = "cd '" + dist_.string() + "' && printf '" + keys + "' | " + Environment() +
                                environment + " '" + program_ + "' > '" + (root_ / "out").string() + "'";
    const int status = e2e::Run({"sh", "-c", command}, nullptr, 30000);
    *out = ReadAll(root_ / "out");
    return status;
  }

  // The end: the status, the main screen, the terminal's modes of before.
  std::string Finish(const std::string& status) {
    EXPECT_TRUE(e2e::TmuxWaitChannel(tmux_, "done", 20000));
    EXPECT_EQ(ReadAll(root_ / "status"), status + "\n");
    EXPECT_EQ(e2e::TmuxDisplay(tmux_, "#{alternate_on}"), "0");
    EXPECT_EQ(e2e::TmuxPaneModes(tmux_), before_);
    return e2e::TmuxCapture(tmux_);
  }

  fs::path root_, dist_;
  std::string drives_, program_;
  e2e::Tmux tmux_;
  std::string before_, beforeScreen_;
};

// Over an existing C:\APPS\CORV typed by hand: its question, the archive
// window while an archive runs, the mover's window while it waits, hidden,
// for the answers to two name clashes (the first typed ahead), the copy
// window under the notice of a missing READ.ME, the end that says the
// installation is incomplete (READ.ME is not there), and the closing lines
// on the main screen at the end, exit status 1.
TEST_F(Installer, InstallsInATerminal) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  fs::create_directories(root_ / "C" / "APPS" / "CORV");
  Write(root_ / "C" / "APPS" / "CORV" / "CORV.EXE", "old");
  Write(root_ / "C" / "APPS" / "CORV" / "SETUP.EXE", "old");
  WriteArchive(dist_ / "MAIN.DAT", {"CORV.EXE", "SETUP.EXE"}, "tmux wait-for -S unpacking; tmux wait-for go-on\n");
  fs::remove(dist_ / "READ.ME");
  StartPane();
  std::string screen = e2e::TmuxCapture(tmux_);
  EXPECT_NE(screen.find("Corvaline - Installation Program v0.99"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enter the directory where you want Corvaline installed into"), std::string::npos);
  EXPECT_NE(screen.find("\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91"), std::string::npos);  // ░░░

  ASSERT_TRUE(e2e::TmuxText(tmux_, "c:\\apps\\corv"));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "Install To     : C:.APPS.CORV", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Enter"}));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "C:.APPS.CORV. already exists. Continue. Yes", 5000, &screen)) << screen;
  ASSERT_TRUE(e2e::TmuxText(tmux_, "y"));

  ASSERT_TRUE(e2e::TmuxWaitChannel(tmux_, "unpacking", 5000));
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "UNPACK .*\n.*Unpacking MAIN SYSTEM FILES\\.\\.\\.", 5000, &screen)) << screen;
  EXPECT_NE(screen.find("Installing Corvaline v0.99 ..."), std::string::npos) << screen;
  // The answer to the mover's first question (CORV.EXE), typed ahead while
  // the archive runs: it waits in the terminal, as in the BIOS's buffer,
  // through the installer's drawing, for the mover that reads the next key.
  ASSERT_TRUE(e2e::TmuxText(tmux_, "y"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // surely in the terminal by now
  ASSERT_TRUE(e2e::TmuxSignal(tmux_, "go-on"));

  // The mover asks about SETUP.EXE with its output at NUL: nothing shows
  // but the installer's window while it waits.
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "MOVE .*\n.*Moving MAIN SYSTEM FILES\\.\\.\\.", 5000, &screen)) << screen;
  EXPECT_EQ(screen.find("Overwrite"), std::string::npos) << screen;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "MOVE .*\n.*Moving MAIN SYSTEM FILES\\.\\.\\.", 100, &screen))
      << "the mover waits for its second answer\n"
      << screen;
  ASSERT_TRUE(e2e::TmuxText(tmux_, "y"));

  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "File: C:.SETUP.READ\\.ME - Error!", 10000, &screen)) << screen;
  EXPECT_NE(screen.find("Copying README FILE..."), std::string::npos) << screen;
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Installation Incomplete\\.", 10000, &screen)) << screen;
  EXPECT_NE(screen.find("Corvaline Installation is incomplete!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Installation Complete."), std::string::npos) << screen;

  screen = Finish("1");
  EXPECT_NE(screen.find("before the installer\nBe sure to read the READ.ME file in your Corvaline directory!\n\n"
                        "Change to C:\\APPS\\CORV\\ to run SETUP.EXE to configure the options\n"
                        "for Corvaline v0.99!\n"),
            std::string::npos)
      << screen;
  const fs::path target = root_ / "C" / "APPS" / "CORV";
  EXPECT_EQ(ReadAll(target / "CORV.EXE"), "new CORV.EXE");
  EXPECT_EQ(ReadAll(target / "SETUP.EXE"), "new SETUP.EXE");
  EXPECT_EQ(ReadAll(target / "HELP" / "CORV.HLP"), "new CORV.HLP");
  EXPECT_EQ(ReadAll(target / "FILE_ID.DIZ"), "corvaline");
  EXPECT_FALSE(fs::exists(target / "READ.ME"));
  EXPECT_FALSE(fs::exists(root_ / "C" / "CORV~1"));
}

// Esc at the entry: the terminal exactly as it was, nothing printed.
TEST_F(Installer, EscLeavesTheTerminalAsItWas) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  StartPane();
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Escape"}));
  EXPECT_EQ(Finish("0"), beforeScreen_);
  EXPECT_FALSE(fs::exists(root_ / "C" / "CORV"));
}

// Ctrl+C is Ctrl-Break: "^C" on the user's screen and exit code 255.
TEST_F(Installer, CtrlCIsCtrlBreak) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  StartPane();
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"C-c"}));
  const std::string screen = Finish("255");
  EXPECT_NE(screen.find("before the installer\n^C\n"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(root_ / "C" / "CORV"));
}

// Off a terminal: keys from the pipe, nothing drawn, and the closing lines
// alone on standard output; an input of a lone Esc installs nothing.
TEST_F(Installer, OffATerminal) {
  struct Case {
    const char* keys;
    std::string output;
    bool installed;
  };
  for (const Case& c : {Case{"\\r", kClosingLines, true}, Case{"\\033", "", false}}) {
    SCOPED_TRACE(c.keys);
    fs::remove_all(root_ / "C" / "CORV");
    const std::string command = "cd '" + dist_.string() + "' && printf '" + c.keys + "' | " + Environment() + "'" +
                                kInstall + "' > '" + (root_ / "out").string() + "'";
    EXPECT_EQ(e2e::Run({"sh", "-c", command}, nullptr, 20000), 0);
    EXPECT_EQ(ReadAll(root_ / "out"), c.output);
    EXPECT_EQ(fs::exists(root_ / "C" / "CORV" / "HELP" / "CORV.HLP"), c.installed);
    EXPECT_EQ(fs::exists(root_ / "C" / "CORV" / "READ.ME"), c.installed);
  }
}

// Started on a terminal of 80 x 24: the message in place of the picture,
// and the picture once the terminal has its 25 rows, the installation then
// as usual. Esc or Ctrl+C while it is too small end it as they do
// elsewhere.
TEST_F(Installer, StartsOnATerminalTooSmall) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  struct Case {
    const char* what;
    const char* key;
    bool enlarge;
    const char* status;
  };
  for (const Case& c : {Case{"enlarged, then Enter", "Enter", true, "0"}, Case{"Esc", "Escape", false, "0"},
                        Case{"Ctrl+C", "C-c", false, "255"}}) {
    SCOPED_TRACE(c.what);
    e2e::TmuxStop(tmux_);
    fs::remove_all(root_ / "C" / "CORV");
    StartPane(24);
    std::string screen;
    // The message wraps at the terminal's 80 columns.
    ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "at least 80 x 25 characters; this one has 80 x\n?24", 5000, &screen))
        << screen;
    EXPECT_EQ(screen.find("Corvaline"), std::string::npos) << screen;
    if (c.enlarge) {
      ASSERT_TRUE(e2e::TmuxResize(tmux_, 80, 25));
      ASSERT_TRUE(e2e::TmuxWaitFor(tmux_, "Install To     : C:.CORV.", 5000, &screen)) << screen;
      EXPECT_NE(screen.find("Corvaline - Installation Program v0.99"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("at least 80 x 25"), std::string::npos) << screen;
      // The modes of before, at the terminal's new size.
      const size_t size = before_.find("rows 24;");
      ASSERT_NE(size, std::string::npos) << before_;
      before_.replace(size, 8, "rows 25;");
    }
    ASSERT_TRUE(e2e::TmuxKeys(tmux_, {c.key}));
    screen = Finish(c.status);
    EXPECT_EQ(fs::exists(root_ / "C" / "CORV" / "HELP" / "CORV.HLP"), c.enlarge);
    if (c.enlarge) {
      EXPECT_NE(screen.find("Change to C:\\CORV\\ to run SETUP.EXE"), std::string::npos) << screen;
    } else if (std::string(c.key) == "Escape") {
      EXPECT_EQ(screen, beforeScreen_);
    } else {
      EXPECT_NE(screen.find("before the installer\n^C\n"), std::string::npos) << screen;
    }
  }
}

// What the questions of an incomplete installation look like: a target
// drive that is full (each move step leaves its files) and an archive
// program that fails, each answered Yes; the end says the installation is
// incomplete, the closing lines follow, exit status 1.
TEST_F(Installer, QuestionsOfAnIncompleteInstallation) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  fs::create_directories(root_ / "D");
  drives_ += ";D=" + (root_ / "D").string() + ",free=0";
  Write(dist_ / "DATA.DAT", "#!/bin/sh\nexit 3\n");
  StartPane();
  ASSERT_TRUE(e2e::TmuxText(tmux_, "d:\\corv"));
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Enter"}));
  Answer("Some files could not be moved to D:.CORV\\. Continue anyway\\? Yes", "y");
  Answer("DATA\\.DAT could not be unpacked\\. Continue anyway\\? Yes", "y");
  Answer("Some files could not be moved to D:.CORV.DISPLAY\\. Continue anyway\\? Yes", "y");
  Answer("Some files could not be moved to D:.CORV.HELP\\. Continue anyway\\? Yes", "y");
  std::string screen;
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Installation Incomplete\\.", 10000, &screen)) << screen;
  EXPECT_NE(screen.find("Corvaline Installation is incomplete!"), std::string::npos) << screen;
  screen = Finish("1");
  EXPECT_NE(screen.find("before the installer\nBe sure to read the READ.ME file in your Corvaline directory!\n\n"
                        "Change to D:\\CORV\\ to run SETUP.EXE to configure the options\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(Tree(root_ / "D" / "CORV"), "DISPLAY/ HELP/");
  EXPECT_FALSE(fs::exists(root_ / "C" / "CORV~1"));
}

// Off a terminal, runs that cannot install everything: each ends with
// exit status 1, at its first question when the keys run out there (the
// end of the keys is Esc, and the mover takes it as No to creating its
// destination), with nothing printed and none of the archives' files in
// any target; or, answered Yes, with the closing lines.
TEST_F(Installer, IncompleteOffATerminal) {
  struct Case {
    const char* what;
    std::string keys;
    std::string drives;       // added to C:
    std::string environment;  // variables for the installer
    const char* data;         // DATA.DAT's program, when it is another
    std::string output;
    bool mainFiles;  // MAIN's files are installed (the failure comes later)
  };
  const std::string d = ";D=" + (root_ / "D").string();
  const std::vector<Case> cases = {
      {"a failing archive, No", "\rn", "", "", "#!/bin/sh\nexit 3\n", "", true},
      {"a failing archive, Yes", "\ry", "", "", "#!/bin/sh\nexit 3\n", kClosingLines, true},
      {"COMSPEC naming nothing", "\r", "", "COMSPEC=/nonexistent/doscmd", nullptr, "", false},
      {"a full target", "d:\\corv\r", d + ",free=0", "", nullptr, "", false},
      {"a write-protected target", "d:\\corv\ryyy", d + ",ro", "", nullptr, "", false},
      {"a drive that is not mapped", "e:\\corv\ryyy", "", "", nullptr, "", false},
      {"a drive that is not ready", "d:\\corv\ryyy", ";D=" + (root_ / "nowhere").string(), "", nullptr, "", false},
      {"a slash for a backslash", "c:/corv\ryyy", "", "", nullptr, "", false},
      {"a doubled backslash", "c:\\games\\\\\ryyy", "", "", nullptr, "", false},
  };
  const std::string drives = drives_;
  const std::string data = ReadAll(dist_ / "DATA.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* dir : {"C/CORV", "C/GAMES", "C/CORV~1", "D"}) fs::remove_all(root_ / dir);
    fs::create_directories(root_ / "D");
    drives_ = drives + c.drives;
    Write(dist_ / "DATA.DAT", c.data != nullptr ? c.data : data);
    std::string out;
    EXPECT_EQ(RunPiped(PrintfKeys(c.keys), &out, c.environment), 1);
    EXPECT_EQ(out, c.output);
    for (const char* target : {"C/CORV", "C/GAMES", "D/CORV"}) {
      EXPECT_EQ(fs::exists(root_ / target / "CORV.EXE"), c.mainFiles && std::string(target) == "C/CORV") << target;
    }
    EXPECT_EQ(fs::exists(root_ / "C" / "CORV" / "HELP" / "CORV.HLP"), !c.output.empty());
    EXPECT_EQ(Tree(dist_), "DATA.DAT DISPLAY.DAT FILE_ID.DIZ HELP.DAT MAIN.DAT READ.ME TRAVOX");
  }
}

// A second installer started from the same distribution while the first
// waits at its entry: \CORV~1 is the first's, so the second says so and
// ends with exit status 1, the first's files untouched. Once the first
// has ended, an installer runs.
TEST_F(Installer, ASecondInstallerAtOnceLeavesTheFirstAlone) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  StartPane();
  Write(root_ / "C" / "CORV~1" / "THEIRS.DAT", "the first's");
  std::string out;
  EXPECT_EQ(RunPiped("\\r", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadAll(root_ / "C" / "CORV~1" / "THEIRS.DAT"), "the first's");
  EXPECT_FALSE(fs::exists(root_ / "C" / "CORV"));
  EXPECT_EQ(Tree(dist_), "DATA.DAT DISPLAY.DAT FILE_ID.DIZ HELP.DAT MAIN.DAT READ.ME TRAVOX");
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Escape"}));
  EXPECT_EQ(Finish("0"), beforeScreen_);
  EXPECT_EQ(RunPiped("\\r", &out), 0);
  EXPECT_EQ(out, kClosingLines);
  EXPECT_EQ(ReadAll(root_ / "C" / "CORV" / "HELP" / "CORV.HLP"), "new CORV.HLP");
}

// The sample of build/dist on drive A: (a copy, as the installer renames
// its archives while it runs), the target on C:; the distribution's own
// installer runs in A:'s root. Nothing of the tests' own distribution is
// used.
class SampleInstaller : public Installer {
 protected:
  void SetUp() override {
    Installer::SetUp();
    if (IsSkipped()) return;
    const std::string missing = e2e::SampleMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dist_ = root_ / "A";
    e2e::CopyDistribution(e2e::SampleDistribution(), dist_);
    fs::create_directories(root_ / "C");
    drives_ = "A=" + dist_.string() + ";C=" + (root_ / "C").string();
    program_ = (dist_ / "install").string();
  }

  // Every file of the sample in C:\CORV with its bytes and date, the
  // distribution as it was, the temporary directory gone.
  void ExpectInstalled() {
    EXPECT_EQ(e2e::InstalledDifferences(e2e::SampleSource(), root_ / "C" / "CORV"), "");
    EXPECT_EQ(e2e::DistributionDifferences(e2e::SampleDistribution(), dist_), "");
    EXPECT_FALSE(fs::exists(dist_ / "CORV~1"));
  }

  // Runs the installer off a terminal with the keys piped; its output.
  std::string RunSample(const std::string& keys) {
    const std::string command = "cd '" + dist_.string() + "' && printf '" + keys + "' | " + Environment() + "'" +
                                program_ + "' > '" + (root_ / "out").string() + "'";
    EXPECT_EQ(e2e::Run({"sh", "-c", command}, nullptr, 30000), 0);
    return ReadAll(root_ / "out");
  }
};

TEST_F(SampleInstaller, InstallsInATerminal) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is missing: install the Debian package tmux";
  StartPane();
  ASSERT_TRUE(e2e::TmuxKeys(tmux_, {"Enter"}));
  std::string screen;
  EXPECT_TRUE(e2e::TmuxWaitFor(tmux_, "Installation Complete\\.", 20000, &screen)) << screen;
  EXPECT_NE(screen.find("Successfully completed Corvaline Installation!"), std::string::npos) << screen;
  screen = Finish("0");
  EXPECT_NE(screen.find("before the installer\n" + kClosingLines.substr(0, kClosingLines.size() - 1)),
            std::string::npos)
      << screen;
  ExpectInstalled();
}

// With piped keys Enter alone installs, and the closing lines are all the
// output.
TEST_F(SampleInstaller, OffATerminal) {
  EXPECT_EQ(RunSample("\\r"), kClosingLines);
  ExpectInstalled();
}

// The sample installed across drives (A: to C:): SETUP.EXE keeps the
// execute permission it has in its archive, so the closing lines' advice
// works, and every file has its bits as unpacked.
TEST_F(SampleInstaller, SetupRunsAfterAnInstallationAcrossDrives) {
  std::string closing;
  EXPECT_EQ(RunPiped("\\r", &closing), 0);
  EXPECT_EQ(closing, kClosingLines);
  ExpectInstalled();
  const fs::path setup = root_ / "C" / "CORV" / "SETUP.EXE";
  EXPECT_EQ(fs::status(setup).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(root_ / "C" / "CORV" / "CORV.INI").permissions() & fs::perms::all, fs::perms(0644));
  std::string out;
  EXPECT_EQ(e2e::Run({"sh", "-c", "cd '" + (root_ / "C" / "CORV").string() + "' && ./SETUP.EXE"}, &out), 0) << out;
  EXPECT_EQ(out.rfind("Corvaline Setup v0.99\n", 0), 0u) << out;
}

// The distribution directory typed as the target (its root, started
// there, Y at "already exists"), or another letter that reaches it: the
// copies of READ.ME and FILE_ID.DIZ would be made onto themselves, and
// leave them as they are.
TEST_F(SampleInstaller, TheDistributionDirectoryAsTheTarget) {
  for (const char* keys : {"a:\\\\\\ry", "b:\\\\\\ry"}) {
    SCOPED_TRACE(keys);
    fs::remove_all(dist_);
    e2e::CopyDistribution(e2e::SampleDistribution(), dist_);
    drives_ = "A=" + dist_.string() + ";B=" + dist_.string() + ";C=" + (root_ / "C").string();
    std::string out;
    EXPECT_EQ(RunPiped(keys, &out), 0) << out;
    const std::string advice = std::string("Change to ") + static_cast<char>(keys[0] - 'a' + 'A') + ":\\ to run";
    EXPECT_NE(out.find(advice), std::string::npos) << out;
    for (const char* text : {"READ.ME", "FILE_ID.DIZ"}) {
      EXPECT_EQ(ReadAll(dist_ / text), ReadAll(e2e::SampleDistribution() / text)) << text;
    }
    EXPECT_TRUE(fs::exists(dist_ / "SETUP.EXE"));
  }
}

// Over an earlier installation on a target that has no room for the new
// files, not even in place of the old ones (C: with free=0, the earlier
// files shorter than the new): the earlier files stay, each whole, and
// nothing else is left in the target.
TEST_F(SampleInstaller, OverAnEarlierInstallationOnAFullTarget) {
  const fs::path target = root_ / "C" / "CORV";
  std::map<fs::path, std::string> earlier;
  for (const char* folder : {"MAIN", "DATA", "DISPLAY", "HELP"}) {
    const std::string name = folder;
    const fs::path into = name == "DISPLAY" || name == "HELP" ? target / name : target;
    fs::create_directories(into);
    for (const fs::directory_entry& e : fs::directory_iterator(e2e::SampleSource() / name)) {
      earlier[into / e.path().filename()] = "old";
    }
  }
  earlier[target / "READ.ME"] = "old";
  earlier[target / "FILE_ID.DIZ"] = "old";
  for (const auto& [path, text] : earlier) Write(path, text);
  drives_ = "A=" + dist_.string() + ";C=" + (root_ / "C").string() + ",free=0";
  // Enter at every question goes on; what was not installed makes the
  // installation incomplete (exit code 1).
  std::string out;
  EXPECT_EQ(RunPiped(std::string(20, '\r'), &out), 1) << out;
  size_t files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(target)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(earlier.count(e.path()), 1u) << e.path() << " was not there before";
    EXPECT_EQ(ReadAll(e.path()), "old") << e.path();
  }
  EXPECT_EQ(files, earlier.size());
}

// Over an earlier installation (the sample's files in C:\CORV, two of them
// changed since): Enter answers each of the three questions about the
// directories, then Y or Enter each hidden question of the mover about a
// file that is there (nine of them), and every file is written over.
TEST_F(SampleInstaller, OverAnEarlierInstallation) {
  const fs::path target = root_ / "C" / "CORV";
  for (const char* folder : {"MAIN", "DATA", "DISPLAY", "HELP"}) {
    const std::string name = folder;
    const fs::path into = name == "DISPLAY" || name == "HELP" ? target / name : target;
    fs::create_directories(into);
    for (const fs::directory_entry& e : fs::directory_iterator(e2e::SampleSource() / name)) {
      fs::copy_file(e.path(), into / e.path().filename());
    }
  }
  Write(target / "CORV.INI", "changed since");
  Write(target / "HELP" / "KEYS.HLP", "changed too");
  EXPECT_EQ(RunSample("\\r\\r\\r\\r"
                      "y\\ry\\ry\\ry\\ry"),
            kClosingLines);
  ExpectInstalled();
}

}  // namespace
