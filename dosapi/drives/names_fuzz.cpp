// Fuzz target of DOS names and their aliases. The input is a directory's
// host names, separated by "/" or NUL. Every host name must get a valid 8.3
// name of its own, the same whatever order the directory is read in; a name
// that joins the table later gets the name foretold for it; and on a drive,
// a scan of the directory shows each file once under a valid, unique name
// that opens that very file, except the layer's own temporary files,
// which a scan never shows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dosapi/dos.h"
#include "dosapi/drives/names.h"
#include "dosapi/drives/staging.h"
#include "dosapi/testing/temp_drives.h"

namespace {

using dos::detail::NameTable;

constexpr size_t kMaxNames = 64;
constexpr size_t kMaxHostName = 255;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "names fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

bool ValidDosName(const std::string& dos) {
  std::string upper;
  return dos::detail::IsPlainName(dos, &upper) && upper == dos;
}

std::vector<std::string> HostNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string name;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != '/' && data[i] != 0) {
      name += static_cast<char>(data[i]);
      continue;
    }
    if (!name.empty() && name != "." && name != ".." && name.size() <= kMaxHostName && seen.insert(name).second &&
        names.size() < kMaxNames) {
      names.push_back(name);
    }
    name.clear();
  }
  return names;
}

void CheckTable(const std::vector<std::string>& names, const NameTable& table) {
  if (table.hostOf.size() != names.size()) Fail("not every host name has one DOS name", std::to_string(names.size()));
  std::set<std::string> hosts;
  for (const auto& [dos, host] : table.hostOf) {
    if (!ValidDosName(dos)) Fail("an invalid DOS name", dos);
    if (!hosts.insert(host).second) Fail("a host name with two DOS names", host);
  }
  // A valid 8.3 name keeps its own spelling, in upper case, unless another
  // name of the directory differs from it only in case.
  std::vector<std::string> uppers;
  for (const std::string& host : names) {
    std::string upper;
    if (dos::detail::IsPlainName(host, &upper)) uppers.push_back(upper);
  }
  for (const std::string& host : names) {
    std::string upper;
    if (!dos::detail::IsPlainName(host, &upper)) continue;
    if (std::count(uppers.begin(), uppers.end(), upper) != 1) continue;
    auto it = table.hostOf.find(upper);
    if (it == table.hostOf.end() || it->second != host) Fail("a valid 8.3 name lost its name", host);
  }
}

void CheckTables(const std::vector<std::string>& names) {
  NameTable table;
  dos::detail::BuildNames(names, table);
  CheckTable(names, table);
  // A directory is read in any order.
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  NameTable again;
  dos::detail::BuildNames(reversed, again);
  if (again.hostOf != table.hostOf) Fail("the names depend on the order of reading", names.back());
  // The last name joins a table of the others, as a file made by the layer.
  // The layer makes a file only under a DOS name that is free, so a valid
  // 8.3 name whose DOS name is taken (an alias, a case variant) never joins.
  if (names.empty()) return;
  std::vector<std::string> rest(names.begin(), names.end() - 1);
  NameTable grown;
  dos::detail::BuildNames(rest, grown);
  std::string upper;
  if (dos::detail::IsPlainName(names.back(), &upper) && grown.hostOf.count(upper)) return;
  const std::string foretold = dos::detail::NameIfAdded(names.back(), grown);
  const std::string added = dos::detail::AddName(names.back(), grown);
  if (added != foretold) Fail("a name joins under another name than foretold", names.back());
  if (!added.empty()) CheckTable(names, grown);
}

// The same names as files in a directory of a temporary drive.
void CheckDrive(const std::vector<std::string>& names) {
  dostest::TempDrives drives("C");
  const std::string dir = drives.HostPath('C', "DIR");
  dostest::MakeHostDir(dir);
  std::vector<std::string> made;
  size_t shown = 0;  // the files a scan must show
  for (const std::string& name : names) {
    const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;  // a name the host refuses
    const std::string content = std::to_string(made.size());
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) Fail("write", name);
    close(fd);
    made.push_back(name);
    if (!dos::detail::IsTempName(name)) ++shown;
  }
  std::set<std::string> dosNames;
  std::vector<bool> reached(made.size(), false);
  dos::SearchRecord record;
  constexpr uint16_t kEveryFile = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrReadOnly;
  for (dos::Result r = dos::FindFirst("C:\\DIR\\*.*", kEveryFile, record); r.ok(); r = dos::FindNext(record)) {
    const std::string dosName = record.name;
    if (!ValidDosName(dosName)) Fail("a scan shows an invalid DOS name", dosName);
    if (!dosNames.insert(dosName).second) Fail("a scan shows a DOS name twice", dosName);
    dos::Handle h = -1;
    if (!dos::Open("C:\\DIR\\" + dosName, dos::kOpenRead, h).ok()) Fail("a scanned name does not open", dosName);
    char buf[32] = {};
    uint32_t done = 0;
    dos::Read(h, buf, sizeof buf - 1, done);
    dos::Close(h);
    const size_t index = static_cast<size_t>(std::atoi(buf));
    if (index >= made.size() || reached[index]) Fail("a DOS name opens another file", dosName);
    if (dos::detail::IsTempName(made[index])) Fail("a scan shows a temporary file", made[index]);
    reached[index] = true;
  }
  if (dosNames.size() != shown) Fail("a scan does not show every file", std::to_string(shown));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> names = HostNames(data, size);
  CheckTables(names);
  CheckDrive(names);
  return 0;
}
