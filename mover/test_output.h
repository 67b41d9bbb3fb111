// Helpers of the mover's tests: the console output as lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "dosapi/console.h"

namespace mover::testing {

// Console output split into lines (UTF-8), each line end removed.
inline std::vector<std::string> SplitLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The same with the empty rows after the last written one dropped: where
// the cursor rests after a line end is not output.
inline std::vector<std::string> TrimmedLines(const std::string& output) {
  std::vector<std::string> lines = SplitLines(output);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The output since the last call, as trimmed lines.
inline std::vector<std::string> TakeLines() { return TrimmedLines(con::testing::TakeOutput()); }

}  // namespace mover::testing
