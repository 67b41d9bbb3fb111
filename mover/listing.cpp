#include "mover/listing.h"

#include <cstdint>
#include <string>

#include "dosapi/console.h"
#include "dosapi/fileserv.h"
#include "mover/listsort.h"
#include "mover/resolve.h"
#include "mover/runend.h"
#include "mover/workbar.h"

namespace mover {

int fileCount = 0;
double totalSize = 0;
std::vector<std::string> fileNames;
int rowsShown = 0;
int pageRows = 25;

namespace {

constexpr int kNameColumns[] = {1, 16, 32, 48, 65};
constexpr int kEnter = 13;

void CursorToLineAbove(int column) { con::MoveCursor(column, con::CursorRow() - 1); }

// A number as the mover prints it: a blank, its digits and a blank.
std::string Number(double value) { return " " + std::to_string(static_cast<uint64_t>(value)) + " "; }

double FoundEntrySize() {
  int16_t low = 0;
  int16_t high = 0;
  files::FoundSize(low, high);
  return EntrySize(low, high);
}

std::string FoundEntryName() {
  std::string buffer(12, ' ');
  const int16_t length = files::FoundName(buffer);
  if (length < 0) return {};
  return buffer.substr(0, static_cast<size_t>(length));
}

// One key as the user pressed it: an extended key (0 and its scan code)
// is read whole and given as 0, so its scan code can never pass for a
// character.
int ReadWholeKey() {
  const int key = con::ReadKey();
  if (key == 0) {
    con::ReadKey();
    return 0;
  }
  return key;
}

void PausePage(int blanks) {
  CursorToLineAbove(1);
  con::PrintLine("Press any key to continue.");
  // The end of the input goes on too: the question then takes it as No.
  ReadWholeKey();
  pageRows = 0;
  CursorToLineAbove(1);
  con::PrintLine(std::string(static_cast<size_t>(blanks), ' '));
}

void ShowNames() {
  size_t i = 0;
  rowsShown = 0;
  pageRows = 25;
  const size_t count = static_cast<size_t>(fileCount);
  while (i < count) {
    ++rowsShown;
    ++pageRows;
    CursorToLineAbove(1);
    con::PrintLine(std::string(21, ' '));
    CursorToLineAbove(1);
    ShowNameAt(fileNames[i++], kNameColumns[0]);
    for (int k = 1; k < 5 && i < count; ++k) {
      CursorToLineAbove(kNameColumns[k]);
      ShowNameAt(fileNames[i++], kNameColumns[k]);
    }
    con::PrintLine();
    if (rowsShown == 22) PausePage(28);
    if (pageRows == 23) PausePage(27);
  }
}

void ShowTotals() {
  CursorToLineAbove(1);
  con::PrintLine("  " + Number(fileCount) + (fileCount > 1 ? "files" : "file") + "   " + Number(totalSize) + "bytes");
  con::PrintLine();
  con::PrintLine();
}

std::string ShownDestination(const std::string& destination) {
  if (!destination.empty() && destination.back() == '.') return "Current Directory";
  if (destination.size() == 2 && destination[1] == ':') return destination + "\\";
  return destination;
}

void AskToMove(const std::string& destination) {
  CursorToLineAbove(1);
  const std::string shown = ShownDestination(destination);
  if (shown.size() <= 30) {
    con::Print("Are you sure you want to move these files to [" + shown + "]? [Yes]");
  } else {
    con::PrintLine("Are you sure you want to move these files to");
    con::Print("[" + shown + "]? [Yes]");
  }
  for (;;) {
    int key = ReadWholeKey();
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == 'Y' || key == kEnter) {
      con::PrintLine(" Yes");
      return;
    }
    // The end of the input can never confirm: it declines.
    if (key == 'N' || key == con::kEndOfInput) {
      con::PrintLine(" No");
      EndRun();
    }
  }
}

}  // namespace

double EntrySize(int16_t low, int16_t high) {
  return static_cast<double>(static_cast<uint16_t>(high)) * 65536.0 + static_cast<double>(static_cast<uint16_t>(low));
}

void CountMatchingFiles(const std::string& source) {
  if (files::FindFirstFile(source + '\0', 0) != 0) ReportNoMatch(source);
  totalSize = FoundEntrySize();
  fileCount = 1;
  spinStep = 1;
  StartWorkingBar();
  while (files::FindNextFile() == 0) {
    totalSize += FoundEntrySize();
    AdvanceCountingBar();
    ++fileCount;
  }
}

// The directory may have gained files since the count: no more names are
// kept than were counted, so the table matches the counted total.
void ReadMatchingNames(const std::string& source) {
  if (files::FindFirstFile(source + '\0', 0) != 0) ReportNoMatch(source);
  const size_t limit = static_cast<size_t>(fileCount);
  fileNames.clear();
  fileNames.reserve(limit);
  for (int16_t found = 0; found == 0 && fileNames.size() < limit; found = files::FindNextFile()) {
    fileNames.push_back(FoundEntryName());
  }
  fileCount = static_cast<int>(fileNames.size());
}

void ShowNameAt(const std::string& name, int column) {
  const size_t dot = name.find('.');
  con::MoveCursor(column, con::CursorRow());
  con::PrintLine(name.substr(0, dot));
  if (dot == std::string::npos) return;
  CursorToLineAbove(column + 8);
  con::PrintLine(name.substr(dot));
}

void ListAndConfirm(std::string& source, std::string& destination) {
  ResolveSource(source);
  ResolveDestination(destination);
  CompareLocations(source, destination);

  con::PrintLine();
  con::PrintLine("\xFE Listing [" + source + "].");
  con::PrintLine();

  CountMatchingFiles(source);
  ReadMatchingNames(source);
  SortFileNames(fileNames);
  ShowNames();
  ShowTotals();
  AskToMove(destination);
}

}  // namespace mover
