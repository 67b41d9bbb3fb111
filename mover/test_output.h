// Helpers of the mover's tests: the console output as lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "dosapi/console.h"

namespace mover::testing {

// The output since the last call, split into lines (UTF-8), with the
// empty rows after the last written one dropped: where the cursor rests
// after a line end is not output.
inline std::vector<std::string> TakeLines() {
  std::vector<std::string> lines;
  std::istringstream in(con::testing::TakeOutput());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace mover::testing
