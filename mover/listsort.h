// The order of the listing: names compared byte by byte as unsigned codes
// over their common length, the shorter first when that part is equal.
#pragma once

#include <string>
#include <vector>

namespace mover {

bool NameBefore(const std::string& a, const std::string& b);

// Sorts stably in that order, advancing the "Working" bar once per
// comparison.
void SortFileNames(std::vector<std::string>& names);

}  // namespace mover
