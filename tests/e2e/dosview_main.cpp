// What DOS shows of directories, for the end-to-end tests: one line per
// entry of each DOS mask given (hidden and system files and directories
// too), in the scan's order, with its attribute byte, size, date and time
// (of a file: a directory's change with every entry that comes or goes).
//
//   dosview 'D:\DST\*.*' 'C:\SRC\*.*'
#include <cstdio>
#include <string>

#include "dosapi/dos.h"

int main(int argc, char** argv) {
  dos::InitFromEnvironment();
  constexpr uint16_t kEverything = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  for (int i = 1; i < argc; ++i) {
    std::printf("%s\n", argv[i]);
    dos::SearchRecord record;
    for (dos::Result r = dos::FindFirst(argv[i], kEverything, record); r.ok(); r = dos::FindNext(record)) {
      const dos::SearchRecord& e = dos::FoundDetails(record);
      if (e.attribute & dos::kAttrDirectory) {
        std::printf("  %-12s %02X\n", e.name, e.attribute);
      } else {
        std::printf("  %-12s %02X %10u %04X %04X\n", e.name, e.attribute, e.size, e.date, e.time);
      }
    }
  }
  return 0;
}
