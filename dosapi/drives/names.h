// DOS names of host entries: the 8.3 form, aliases for every other host
// name, the name a caller types, and the 11-character match template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos::detail {

// A character that may stand in an 8.3 name (after upper-casing).
bool IsNameChar(unsigned char c);

// True when `host` is a valid 8.3 name in any case; *upper receives the
// DOS spelling (upper case).
bool IsPlainName(std::string_view host, std::string* upper);

enum class NameForm : uint8_t { kOk, kIllFormed, kWild };

// A name as a caller types it, turned into its DOS form: upper case, the
// base cut to 8 and the extension to 3 characters, a trailing dot dropped.
// kWild when it holds "?" or "*" (out still receives the text).
NameForm NormalizeName(std::string_view typed, std::string& out);

// The 11-byte blank-padded template of a search mask; false when the mask
// is ill-formed.
bool MakeTemplate(std::string_view mask, char tmpl[11]);
bool MatchTemplate(const char tmpl[11], std::string_view dosName);
bool TemplateHasWild(const char tmpl[11]);

// The DOS names of one directory: every host name with its DOS name, and
// the next alias number to try per alias family so that handing out
// aliases stays linear in the number of entries.
struct NameTable {
  std::unordered_map<std::string, std::string> hostOf;  // DOS name -> host name
  std::unordered_map<std::string, uint32_t> nextAlias;  // family -> next number
};

// Gives every host name of a directory its DOS name. Deterministic: plain
// names first (the exact upper-case spelling before its case variants),
// then aliases in byte order of the host names.
void BuildNames(std::vector<std::string> hostNames, NameTable& table);

// The DOS name a host name gets when it joins the table; "" when no alias
// is left. Adds it.
std::string AddName(const std::string& host, NameTable& table);

// The alias of `host`, which has left the table (its pair erased), may be
// handed out again: the next alias of its family is the lowest free one.
void ReleaseAlias(const std::string& host, const std::string& alias, NameTable& table);

// The DOS name `host` would get if it joined the table now (nothing added).
std::string NameIfAdded(const std::string& host, const NameTable& table);

}  // namespace dos::detail
