#include "mover/listsort.h"

#include <algorithm>
#include <cstring>

#include "mover/workbar.h"

namespace mover {

bool NameBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  // memcmp compares as unsigned char, so codes above 127 sort last.
  const int c = std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// A merge of the ascending runs the names already hold: stable, n log n at
// worst, and a single pass of comparisons over names in order, as the scan
// gives them and as the bubble sort's first pass would find them.
void SortFileNames(std::vector<std::string>& names) {
  spinStep = 0;
  const auto before = [](const std::string& a, const std::string& b) {
    AdvanceSortingBar();
    return NameBefore(a, b);
  };
  std::vector<size_t> bounds{0};
  for (size_t i = 1; i < names.size(); ++i) {
    if (before(names[i], names[i - 1])) bounds.push_back(i);
  }
  bounds.push_back(names.size());
  while (bounds.size() > 2) {
    const size_t runs = bounds.size() - 1;
    size_t kept = 1;
    for (size_t r = 0; r + 2 <= runs; r += 2) {
      std::inplace_merge(names.begin() + static_cast<std::ptrdiff_t>(bounds[r]),
                         names.begin() + static_cast<std::ptrdiff_t>(bounds[r + 1]),
                         names.begin() + static_cast<std::ptrdiff_t>(bounds[r + 2]), before);
      bounds[kept++] = bounds[r + 2];
    }
    if (runs % 2 == 1) bounds[kept++] = bounds[runs];
    bounds.resize(kept);
  }
}

}  // namespace mover
