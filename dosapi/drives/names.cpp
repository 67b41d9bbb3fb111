/*
 * Gives host file names their 8.3 DOS names and matches those names against search masks.
 * BuildNames fills a directory's table in bulk; AddName, NameIfAdded and ReleaseAlias then keep it
 * current one name at a time, and all go through AliasParts, so they agree on a name's alias
 * family. The nextAlias counter only says where to start looking, while hostOf decides whether a
 * name is free. NormalizeName and the template functions work on text alone and need no table.
 */
#include "dosapi/drives/names.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace dos::detail {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsWild(char c) { return c == '?' || c == '*'; }

// The parts of an alias: the valid characters of the host name before its
// last dot (leading dots skipped) and the first three after it.
void AliasParts(std::string_view host, std::string& basis, std::string& ext) {
  size_t start = 0;
  while (start < host.size() && host[start] == '.') ++start;
  // ".corv" leaves "corv" with no extension; "archive.tar.gz" gives basis ARCHIVETAR and extension
  // GZ.
  std::string_view rest = host.substr(start);
  size_t dot = rest.rfind('.');
  std::string_view before = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  basis.clear();
  ext.clear();
  for (char c : before) {
    char u = Upper(c);
    if (IsNameChar(static_cast<unsigned char>(u))) basis += u;
  }
  // A name without a single valid character still needs something to stand before the tilde.
  if (basis.empty()) basis = "_";
  if (dot != std::string_view::npos) {
    for (char c : rest.substr(dot + 1)) {
      char u = Upper(c);
      if (ext.size() < 3 && IsNameChar(static_cast<unsigned char>(u))) ext += u;
    }
  }
}

// The tail takes its room from the basis: LONGNAME with n = 12 keeps five characters and becomes
// LONGN~12. The size test keeps the unsigned subtraction from wrapping.
std::string AliasText(const std::string& basis, uint32_t n, const std::string& ext) {
  std::string tail = "~" + std::to_string(n);
  std::string name = basis.substr(0, tail.size() >= 8 ? 0 : 8 - tail.size()) + tail;
  if (!ext.empty()) name += "." + ext;
  return name;
}

// Aliases need at least one character of basis before "~N".
constexpr uint32_t kMaxAlias = 999999;

// Changes nothing in the table, so NameIfAdded can use it too. Six characters of basis make the
// family because the shortest tail, "~1", leaves room for six: names of one family get the same
// alias for the same number.
std::string NextAlias(const std::string& host, const NameTable& table, uint32_t* usedN, std::string* family) {
  std::string basis, ext;
  AliasParts(host, basis, ext);
  *family = basis.substr(0, 6) + "." + ext;
  auto it = table.nextAlias.find(*family);
  uint32_t n = it == table.nextAlias.end() ? 1 : it->second;
  for (; n <= kMaxAlias; ++n) {
    std::string alias = AliasText(basis, n, ext);
    // A taken number is possible even at the counter: a host file may itself be called CORV~1, and
    // ABCDEF and ABCDEG, two families, both come to ABCDE~10.
    if (!table.hostOf.count(alias)) {
      *usedN = n;
      return alias;
    }
  }
  return {};
}

std::string AssignAlias(const std::string& host, NameTable& table) {
  uint32_t n = 0;
  std::string family;
  std::string alias = NextAlias(host, table, &n, &family);
  if (alias.empty()) return {};
  table.nextAlias[family] = n + 1;
  table.hostOf.emplace(alias, host);
  return alias;
}

}  // namespace

// Lower case is refused, so callers pass the character through Upper first. The test for 0 is
// needed because strchr also finds the terminating NUL.
bool IsNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// A second dot lands in the extension and fails as an invalid character; a leading or trailing dot
// fails by the empty part. On false *upper is left untouched.
bool IsPlainName(std::string_view host, std::string* upper) {
  size_t dot = host.find('.');
  std::string_view base = host.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  std::string out;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      char u = Upper(c);
      if (!IsNameChar(static_cast<unsigned char>(u))) return false;
    }
  }
  if (upper) {
    out.reserve(host.size());
    for (char c : host) out += Upper(c);
    *upper = std::move(out);
  }
  return true;
}

// Unlike IsPlainName this cuts long parts instead of refusing them: "longfilename.text" becomes
// LONGFILE.TEX. When the name is ill-formed, out stays empty.
NameForm NormalizeName(std::string_view typed, std::string& out) {
  out.clear();
  if (typed.empty() || typed[0] == '.') return NameForm::kIllFormed;
  size_t dot = typed.find('.');
  std::string_view base = typed.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : typed.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return NameForm::kIllFormed;
  bool wild = false;
  std::string b, e;
  for (auto [part, limit, dest] : {std::tuple{base, 8u, &b}, std::tuple{ext, 3u, &e}}) {
    for (char c : part) {
      char u = Upper(c);
      if (IsWild(u)) {
        wild = true;
      } else if (!IsNameChar(static_cast<unsigned char>(u))) {
        return NameForm::kIllFormed;
      }
      // Characters past the limit are dropped only after the checks above, so a bad or wild one
      // there still counts.
      if (dest->size() < limit) *dest += u;
    }
  }
  out = e.empty() ? b : b + "." + e;
  return wild ? NameForm::kWild : NameForm::kOk;
}

bool MakeTemplate(std::string_view mask, char tmpl[11]) {
  std::memset(tmpl, ' ', 11);
  if (mask.empty() || mask[0] == '.') return false;
  size_t dot = mask.find('.');
  std::string_view base = mask.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : mask.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  for (auto [part, start, limit] : {std::tuple{base, 0, 8}, std::tuple{ext, 8, 3}}) {
    int pos = 0;
    bool starred = false;
    for (char c : part) {
      char u = Upper(c);
      if (u != '?' && u != '*' && !IsNameChar(static_cast<unsigned char>(u))) return false;
      if (starred) continue;  // characters after "*" in its part are dropped
      if (u == '*') {
        for (; pos < limit; ++pos) tmpl[start + pos] = '?';
        starred = true;
      } else if (pos < limit) {
        tmpl[start + pos++] = u;
      }
    }
  }
  return true;
}

bool TemplateHasWild(const char tmpl[11]) { return std::memchr(tmpl, '?', 11) != nullptr; }

// "?" also matches the blank padding, so "A?" finds A as well as AB.
bool MatchTemplate(const char tmpl[11], std::string_view dosName) {
  char fcb[11];
  std::memset(fcb, ' ', 11);
  // Split at the dot, these two would have an empty base, so they are copied whole.
  if (dosName == "." || dosName == "..") {
    std::memcpy(fcb, dosName.data(), dosName.size());
  } else {
    size_t dot = dosName.find('.');
    std::string_view base = dosName.substr(0, std::min<size_t>(dot, 8));
    std::memcpy(fcb, base.data(), base.size());
    if (dot != std::string_view::npos) {
      std::string_view ext = dosName.substr(dot + 1, 3);
      std::memcpy(fcb + 8, ext.data(), ext.size());
    }
  }
  for (int i = 0; i < 11; ++i) {
    if (tmpl[i] != '?' && tmpl[i] != fcb[i]) return false;
  }
  return true;
}

void BuildNames(std::vector<std::string> hostNames, NameTable& table) {
  table.hostOf.clear();
  table.nextAlias.clear();
  table.hostOf.reserve(hostNames.size());
  std::vector<std::string> upper(hostNames.size());
  std::vector<char> plain(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) plain[i] = static_cast<char>(IsPlainName(hostNames[i], &upper[i]));
  // The exact upper-case spelling owns its name; then the first of its case
  // variants in byte order; whatever is left gets an alias in byte order.
  // Only the names left over need sorting: most directories have none or
  // few, and the owner of a name is found without any order.
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (plain[i] && upper[i] == hostNames[i]) table.hostOf.emplace(upper[i], hostNames[i]);
  }
  std::vector<std::string> rest;
  // Needs the first pass complete: an exact spelling must already hold its name before any variant
  // asks for it.
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (plain[i] && upper[i] == hostNames[i]) continue;
    if (!plain[i]) {
      rest.push_back(std::move(hostNames[i]));
      continue;
    }
    // The host name is copied here, not moved, since it is still needed when the DOS name is
    // taken.
    auto [it, added] = table.hostOf.emplace(upper[i], hostNames[i]);
    if (added) continue;
    // An exact spelling keeps its name; of two variants the lower one does.
    if (it->second != it->first && hostNames[i] < it->second) {
      // With "readme" as owner and "Readme" arriving, "Readme" is lower in byte order and takes
      // README; "readme" goes on to get README~1. The old owner must be moved out before it is
      // overwritten.
      rest.push_back(std::move(it->second));
      it->second = std::move(hostNames[i]);
    } else {
      rest.push_back(std::move(hostNames[i]));
    }
  }
  // Makes the alias numbers independent of the order in which the directory was read.
  std::sort(rest.begin(), rest.end());
  for (const std::string& host : rest) AssignAlias(host, table);
}

// Must decide exactly as AddName does, or a foretold name will differ from the one given.
std::string NameIfAdded(const std::string& host, const NameTable& table) {
  std::string upper;
  if (IsPlainName(host, &upper) && !table.hostOf.count(upper)) return upper;
  uint32_t n = 0;
  std::string family;
  return NextAlias(host, table, &n, &family);
}

void ReleaseAlias(const std::string& host, const std::string& alias, NameTable& table) {
  std::string basis, ext;
  AliasParts(host, basis, ext);
  const size_t tilde = alias.rfind('~');
  if (tilde == std::string::npos) return;
  uint32_t n = 0;
  // Stops at the dot of the extension. With no digits n stays 0, which the test below rejects.
  for (size_t i = tilde + 1; i < alias.size() && alias[i] >= '0' && alias[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint32_t>(alias[i] - '0');
  }
  auto it = table.nextAlias.find(basis.substr(0, 6) + "." + ext);
  // The counter only moves down; raising it would skip free numbers. With ~1 to ~3 given out and
  // ~2 released it drops from 4 to 2, and after ~2 is reused the search steps over ~3.
  if (n > 0 && it != table.nextAlias.end() && n < it->second) it->second = n;
}

std::string AddName(const std::string& host, NameTable& table) {
  std::string upper;
  // Whoever holds the name keeps it, even against an exact upper-case spelling, so no existing DOS
  // name changes; BuildNames on the same names may assign them differently.
  if (IsPlainName(host, &upper) && table.hostOf.emplace(upper, host).second) return upper;
  return AssignAlias(host, table);
}

}  // namespace dos::detail
