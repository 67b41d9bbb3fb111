// Source and destination resolution, and the two reports that end the run.
#pragma once

#include <string>

namespace mover {

void ResolveSource(std::string& source);
void ResolveDestination(std::string& destination);
void CompareLocations(const std::string& source, const std::string& destination);
[[noreturn]] void ReportSameDirectory(const std::string& destination);
[[noreturn]] void ReportNoMatch(const std::string& mask);

}  // namespace mover
