/*
 * Finds, builds and copies distribution directories for the tests and compares directory trees.
 * Both comparisons turn each tree into a sorted set of relative names and append one line per
 * difference, so an empty string means no difference was found. BuildDistribution goes through Run
 * of the tmux helpers, which gives it a time limit and the tool's messages. No state is shared
 * between calls: what one function leaves for another lies on disk.
 */
#include "tests/e2e/sample.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "tests/e2e/tmux.h"

namespace e2e {

namespace fs = std::filesystem;

const std::string kClosingLines =
    "Be sure to read the READ.ME file in your Corvaline directory!\n\n"
    "Change to C:\\CORV\\ to run SETUP.EXE to configure the options\nfor Corvaline v0.99!\n\n";

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

// The modification time as DOS keeps it: in steps of two seconds.
long DosTime(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return -1;
  // Rounds down to the even second: 1709634031 and 1709634030 both give 1709634030 and so count as
  // the same date.
  return static_cast<long>(st.st_mtime - st.st_mtime % 2);
}

// Every file below dir, by its path relative to dir; directories with a
// trailing "/".
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error_code forms a missing dir gives an empty set, and an error midway ends the walk
  // with the names found so far.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).string();
    // is_directory follows links, so the second test keeps a link to a directory listed as a plain
    // name; the walk does not enter it either.
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    names.insert(rel);
  }
  return names;
}

}  // namespace

fs::path SampleDistribution() { return fs::path(CORV_BUILD_DIR) / "dist"; }
fs::path SampleSource() { return fs::path(CORV_SOURCE_DIR) / "distribution" / "sample"; }

std::string SampleMissing() {
  if (access((std::string(CORV_BUILD_DIR) + "/bin/install").c_str(), X_OK) != 0)
    return "build/bin/install is not built";
  if (!fs::exists(SampleDistribution() / "MAIN.DAT")) {
    return "build/dist is not built (the distribution tools need libarchive-dev)";
  }
  return {};
}

bool BuildDistribution(const fs::path& source, const fs::path& dest, std::string* err) {
  // The three paths reach the shell as $0, $1 and $2, so blanks in them split nothing. exec puts
  // the tool in the shell's own process, which is the one Run kills after 60 seconds.
  const std::string mkdist = std::string(CORV_BUILD_DIR) + "/bin/corv-mkdist";
  std::string out;
  // corv-mkdist writes its refusals on standard error; the shell joins them.
  const int status =
      Run({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" 2>&1", mkdist, source.string(), dest.string()}, &out, 60000);
  if (status != 0) *err = mkdist + " failed (" + std::to_string(status) + "): " + out;
  return status == 0;
}

void CopyDistribution(const fs::path& from, const fs::path& dir) {
  fs::create_directories(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    const fs::path to = dir / e.path().filename();
    fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    // Must follow the copy, since writing the bytes gives the new file the current time.
    fs::last_write_time(to, fs::last_write_time(e.path()));
  }
}

std::string InstalledDifferences(const fs::path& source, const fs::path& target) {
  // Where each file of the source lands.
  std::map<std::string, fs::path> wanted = {{"DISPLAY/", {}}, {"HELP/", {}}};
  for (const char* text : {"READ.ME", "FILE_ID.DIZ"}) wanted[text] = source / text;
  for (const char* name : {"MAIN", "DATA", "DISPLAY", "HELP"}) {
    const std::string folder = name;
    // MAIN/X is wanted as "X", but HELP/X as "HELP/X". Should MAIN and DATA hold the same name,
    // the DATA file replaces the other in the map.
    const std::string into = folder == "DISPLAY" || folder == "HELP" ? folder + "/" : "";
    for (const fs::directory_entry& e : fs::directory_iterator(source / folder)) {
      wanted[into + e.path().filename().string()] = e.path();
    }
  }
  std::string diff;
  const std::set<std::string> found = Names(target);
  for (const std::string& name : found) {
    if (!wanted.count(name)) diff += "extra: " + name + "\n";
  }
  for (const auto& [name, from] : wanted) {
    if (!found.count(name)) {
      diff += "missing: " + name + "\n";
    } else if (!from.empty()) {
      // The two directory entries have an empty source path and are checked for presence only. A
      // file can give both lines below.
      if (FileBytes(target / name) != FileBytes(from)) diff += "other bytes: " + name + "\n";
      if (DosTime(target / name) != DosTime(from)) diff += "another date: " + name + "\n";
    }
  }
  return diff;
}

std::string DistributionDifferences(const fs::path& from, const fs::path& dir) {
  std::string diff;
  const std::set<std::string> want = Names(from);
  const std::set<std::string> have = Names(dir);
  for (const std::string& name : have) {
    if (!want.count(name)) diff += "extra: " + name + "\n";
  }
  for (const std::string& name : want) {
    if (!have.count(name)) {
      diff += "missing: " + name + "\n";
    } else if (FileBytes(dir / name) != FileBytes(from / name)) {
      diff += "other bytes: " + name + "\n";
    }
  }
  return diff;
}

}  // namespace e2e
