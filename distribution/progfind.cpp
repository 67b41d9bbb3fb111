#include "distribution/progfind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace dist {

std::string OwnDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FindCompanion(const std::string& dir, const std::string& name, std::string* looked) {
  const std::string places[] = {dir + "/../libexec/corvaline", dir, dir + "/../bin"};
  std::vector<std::string> tried;
  for (const std::string& place : places) {
    std::string path = place + "/";
    path += name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
      char real[PATH_MAX];
      return realpath(path.c_str(), real) ? std::string(real) : path;
    }
    // In a bin directory, ../bin is the directory itself: named once.
    std::string shown = std::filesystem::path(place).lexically_normal().string();
    if (std::find(tried.begin(), tried.end(), shown) == tried.end()) tried.push_back(std::move(shown));
  }
  looked->clear();
  for (const std::string& place : tried) *looked += (looked->empty() ? "" : ", ") + place;
  return {};
}

}  // namespace dist
