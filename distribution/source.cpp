/*
 * Collects the files of a distribution's source folder and refuses what could not be installed.
 * ReadSource goes through the archive folders with ReadFolder, then the texts, and last compares
 * the names that meet in the target directory. Problems are added to one shared list and the
 * checks go on, so a single run reports as many as it can; only a missing source folder ends it at
 * once.
 */
#include "distribution/source.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "distribution/names83.h"

namespace dist {
namespace {

constexpr const char* kArchives[] = {"MAIN", "DATA", "DISPLAY", "HELP"};
constexpr const char* kTexts[] = {"READ.ME", "FILE_ID.DIZ"};

// A link would ship what lies elsewhere, which SOURCE does not show.
const char kLink[] = ": a symbolic link (a distribution takes only the files that SOURCE itself holds)";

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The names of a directory's entries, sorted; false with errno set.
bool ListDir(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

void ReadFolder(const std::string& dir, ArchiveSource& a, std::vector<std::string>* refusals) {
  const std::string folder = Join(dir, a.archive);
  struct stat st;
  // lstat looks at the link itself. The stat below follows links, so without this test a linked
  // folder would pass as a real one.
  if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    refusals->push_back(folder + kLink);
    return;
  }
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    refusals->push_back(folder + ": missing folder (the " + a.archive + ".DAT archive is made from it)");
    return;
  }
  std::vector<std::string> names;
  if (!ListDir(folder, names)) {
    refusals->push_back(folder + ": cannot be read: " + std::strerror(errno));
    return;
  }
  // Maps each DOS name to the first file that has it. The names come sorted, so of two that clash
  // the later one is refused and the earlier one kept.
  std::map<std::string, std::string> byDosName;
  for (const std::string& name : names) {
    const std::string path = Join(folder, name);
    if (lstat(path.c_str(), &st) != 0) {
      refusals->push_back(path + ": cannot be read: " + std::strerror(errno));
    } else if (S_ISLNK(st.st_mode)) {
      refusals->push_back(path + kLink);
    } else if (S_ISDIR(st.st_mode)) {
      refusals->push_back(path + ": a subdirectory in an archive folder (the installer moves files only)");
    } else if (!S_ISREG(st.st_mode)) {
      refusals->push_back(path + ": not a regular file");
    } else if (!IsValid83(name)) {
      // This has to come before the map is touched, so that a refused name does not claim a DOS
      // name and cause a second refusal.
      refusals->push_back(path + ": not a valid 8.3 name");
    } else if (auto [it, fresh] = byDosName.emplace(DosName(name), name); !fresh) {
      refusals->push_back(path + ": the same DOS name as " + it->second);
    } else {
      a.files.push_back({path, name});
    }
  }
}

}  // namespace

bool ReadSource(const std::string& dir, DistSource& src, std::vector<std::string>* refusals) {
  src = DistSource();
  // The caller's list may already hold refusals, so success means that it has not grown, not that
  // it is empty.
  const size_t before = refusals->size();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    refusals->push_back(dir + ": missing source folder");
    return false;
  }
  for (const char* archive : kArchives) {
    src.archives.push_back({archive, {}});
    ReadFolder(dir, src.archives.back(), refusals);
  }
  for (const char* text : kTexts) {
    const std::string path = Join(dir, text);
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      refusals->push_back(path + kLink);
    } else if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      refusals->push_back(path + ": missing text file");
    } else {
      src.texts.push_back({path, text});
    }
  }
  // MAIN, DATA and the texts all land in the target directory itself, which
  // also holds the directories HELP and DISPLAY.
  std::map<std::string, std::string> inTarget = {{"HELP", "the directory HELP"}, {"DISPLAY", "the directory DISPLAY"}};
  // The texts go in before the archive files, so in a clash the refusal names the archive's file
  // and points to the text.
  for (const SourceFile& f : src.texts) inTarget.emplace(f.name, f.path);
  for (const ArchiveSource& a : src.archives) {
    if (a.archive != "MAIN" && a.archive != "DATA") continue;
    for (const SourceFile& f : a.files) {
      // emplace leaves an existing entry alone, so it->second is the earlier owner: a directory, a
      // text, or a file of an archive read before.
      auto [it, fresh] = inTarget.emplace(DosName(f.name), f.path);
      if (!fresh) refusals->push_back(f.path + ": installs to the same name as " + it->second);
    }
  }
  return refusals->size() == before;
}

}  // namespace dist
