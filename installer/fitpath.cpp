#include "installer/fitpath.h"

namespace installer {

namespace {

const std::string kEllipsis = "...";

// What stays at the start: "C:\", "C:" or "\" as the path begins.
size_t HeadLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && path[2] == '\\' ? 3 : 2;
  return !path.empty() && path[0] == '\\' ? 1 : 0;
}

}  // namespace

std::string FitPath(const std::string& path, size_t width) {
  if (path.size() <= width) return path;
  const size_t head = HeadLength(path);
  if (head + kEllipsis.size() >= width) return path.substr(path.size() - width);
  const size_t room = width - head - kEllipsis.size();
  // The end of the last name: a path to a directory ends in "\".
  size_t nameEnd = path.size();
  if (path.back() == '\\') --nameEnd;
  for (size_t cut = path.find('\\', head); cut != std::string::npos && cut < nameEnd; cut = path.find('\\', cut + 1)) {
    if (path.size() - cut <= room) return path.substr(0, head) + kEllipsis + path.substr(cut);
  }
  return path.substr(0, head) + kEllipsis + path.substr(path.size() - room);
}

std::string WithFittedPath(const std::string& before, const std::string& path, const std::string& after, size_t width) {
  const size_t fixed = before.size() + after.size();
  return before + FitPath(path, fixed < width ? width - fixed : 0) + after;
}

}  // namespace installer
