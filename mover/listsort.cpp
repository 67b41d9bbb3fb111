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

void SortFileNames(std::vector<std::string>& names) {
  spinStep = 0;
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) {
                     AdvanceSortingBar();
                     return NameBefore(a, b);
                   });
}

}  // namespace mover
