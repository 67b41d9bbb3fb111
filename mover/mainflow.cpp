#include "mover/mainflow.h"

#include <new>
#include <string>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "mover/banner.h"
#include "mover/engine.h"
#include "mover/errors.h"
#include "mover/listing.h"
#include "mover/mylib.h"
#include "mover/resolve.h"
#include "mover/runend.h"
#include "mover/runstate.h"

namespace mover {

namespace {

constexpr int kMaxWords = 6;
constexpr int16_t kOutOfMemory = 7;
// What a host user types first, as whole words in any case (the tail is in
// upper case by now); any other word of "--" is the invalid option "--".
constexpr const char* kHelpWord = "--HELP";
constexpr const char* kVersionWord = "--VERSION";

void UpperCaseLetters(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The tail as DOS hands it over: leading blanks skipped, ended by a
// carriage return, the letters upper-cased; then trimmed of blanks.
std::string ReadCommandTail(const std::string& commandTail) {
  std::string tail = commandTail;
  const size_t cr = tail.find('\r');
  if (cr != std::string::npos) tail.resize(cr);
  const size_t first = tail.find_first_not_of(' ');
  tail.erase(0, first == std::string::npos ? tail.size() : first);
  UpperCaseLetters(tail);
  const size_t last = tail.find_last_not_of(' ');
  tail.resize(last == std::string::npos ? 0 : last + 1);
  UpperCaseLetters(tail);
  return tail;
}

bool IsOptionWord(const std::string& word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// Reads the options up to the source word, which with the word after it
// names source and destination. Ends the run on help (/? or --help), on
// --version and on a bad option.
void ReadWords(int count) {
  for (int i = 0; i < count; ++i) {
    const std::string& word = commandWords[static_cast<size_t>(i)];
    if (!IsOptionWord(word)) {
      sourceSpec = word;
      if (i + 1 < count) destinationSpec = commandWords[static_cast<size_t>(i) + 1];
      return;
    }
    if (word == kHelpWord) {
      ShowHelp();
      EndRun();
    }
    // The title line, printed on every run before the words are read, is
    // the version.
    if (word == kVersionWord) EndRun();
    const char option = word.size() > 1 ? word[1] : '\0';
    switch (option) {
      case 'D':
        displayFirst = 1;
        break;
      case 'O':
        alwaysOverwrite = 1;
        break;
      case 'L':
        listNames = 0;
        break;
      case '?':
        ShowHelp();
        EndRun();
      default:
        con::PrintLine("Invalid Command Line Option: " + word.substr(0, 2));
        EndRun();
    }
  }
}

void ResolveBoth() {
  ResolveSource(sourceSpec);
  ResolveDestination(destinationSpec);
  CompareLocations(sourceSpec, destinationSpec);
}

void Run(const std::string& commandTail) {
  InstallCriticalHandler();
  ResetRunState();
  const std::string tail = ReadCommandTail(commandTail);
  int count = 0;
  mylib::CountWords(tail, count);
  ShowTitle();
  if (count == 0) {
    ShowShortBanner();
    EndRun();
  }
  commandWords.assign(static_cast<size_t>(count), std::string());
  mylib::SplitWords(commandWords, tail, count);
  destinationSpec = ".";
  if (count > kMaxWords) {
    con::PrintLine("Too Many Command Line Parameters.");
    EndRun();
  }
  ReadWords(count);
  if (sourceSpec.empty()) {
    con::PrintLine("No Source or Destination Specified.");
    EndRun();
  }
  if (displayFirst == 1) {
    // Option D: the listing resolves both texts itself, lists the files and
    // returns only when the user confirms.
    ListAndConfirm(sourceSpec, destinationSpec);
  } else {
    ResolveBoth();
  }
  MoveMatchingFiles(sourceSpec, destinationSpec);
}

}  // namespace

int MainFlow(const std::string& commandTail) {
  try {
    try {
      Run(commandTail);
    } catch (const std::bad_alloc&) {
      HandleRunError(kOutOfMemory);
    }
  } catch (const RunEnd&) {
  }
  return 0;
}

int RunProgram(int argc, char** argv) {
  dos::InitFromEnvironment();
  con::Start(con::Mode::kLines);
  const std::string tail = dos::CommandTail(argc, argv);
  try {
    MainFlow(tail);
  } catch (...) {
    // Whatever escapes the run still gives the terminal back first.
    con::Stop();
    throw;
  }
  con::Stop();
  return 0;
}

}  // namespace mover
